#pragma once

/** Window-system events that the framework has read from the display connection but not yet
    handled. The framework handles the connection's events when its socket has data; a round trip
    to the display server made meanwhile (asking where the pointer is, say) reads events that came
    before the reply off the socket too, and those then wait until more data arrives: a click on a
    still pointer can wait for the next movement, or be lost with the window. */
class QueuedWindowEvents
{
public:
    /** Message thread. Handles such events now, as the framework handles new data on the
        connection; false when there were none (or there is no display). */
    static bool dispatch();

private:
    QueuedWindowEvents() = delete;
};

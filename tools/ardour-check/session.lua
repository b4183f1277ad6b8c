-- Loaded by the Lua checks of this folder (dofile): makes a session in <dir>/session on Ardour's
-- dummy audio backend, whose capture ports play impulses. Track A hears them through the plug-in
-- (its input is connected only while a check plays them), track B records A's output. Returns A,
-- B, the plug-in's processor, the plug-in, a function that connects B's inputs to A's outputs
-- alone again, and two that connect A's inputs to the impulses and disconnect them.
--
-- Ardour 7.3 works out the session's latencies on a thread of its own after each change of
-- connections, and after each latency change a plug-in reports (this one reports one when a room
-- with another tail is loaded, so that the host asks for the tail again). That thread reads the
-- ports' connections without a lock: a connection made or removed from this script meanwhile can
-- crash Ardour. Every change of connections here waits for that work before and after it.
local function settle () ARDOUR.LuaAPI.usleep (300000) end

return function (dir)
	AudioEngine:set_backend ("None (Dummy)", "", "")
	AudioEngine:set_device_name ("Impulses")
	create_session (dir .. "/session", "session", 48000)

	local a = Session:new_audio_track (2, 2, nil, 1, "A", -1, ARDOUR.TrackMode.Normal, true):front ()
	local b = Session:new_audio_track (2, 2, nil, 1, "B", -1, ARDOUR.TrackMode.Normal, true):front ()
	a:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

	-- Ardour connects a new track's inputs to the capture ports on a thread of its own, which on a
	-- busy machine comes after the track was made: B's inputs are set again before each recording.
	local function connect_recorder ()
		settle ()
		b:input ():disconnect_all (nil)
		for c = 0, 1 do
			settle ()
			b:input ():audio (c):connect (a:output ():audio (c):name ())
		end
		settle ()
	end
	local function connect_input ()
		for c = 0, 1 do
			settle ()
			a:input ():audio (c):connect ("system:capture_" .. (c + 1))
		end
		settle ()
	end
	local function disconnect_input ()
		settle ()
		a:input ():disconnect_all (nil)
		settle ()
	end
	ARDOUR.LuaAPI.usleep (1000000)
	connect_recorder ()
	print ("input connected:", a:input ():audio (0):connected (), "recorder connected:", b:input ():audio (0):connected ())

	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Venue Simulacrum", ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "the plug-in is not known to Ardour")
	assert (a:add_processor_by_index (proc, 0, nil, true) == 0)
	settle ()
	return a, b, proc, proc:to_insert ():plugin (0), connect_recorder, connect_input, disconnect_input
end

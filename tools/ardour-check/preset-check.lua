-- Loads presets of the plug-in in Ardour's Lua session tool (ardour7-lua), as check-presets.sh
-- runs it: VST3 preset files while stopped, then Ardour's own saved preset while stopped and while
-- playing, recording the plug-in's output after each load that changes the room. A host that froze
-- would never reach the end (check-presets.sh gives it a time limit).
io.stdout:setvbuf ("line")
local dir = os.getenv ("CHECK_DIR")
local function ms () return os.clock () * 1000 end
local function wait (milliseconds) ARDOUR.LuaAPI.usleep (milliseconds * 1000) end

local here = debug.getinfo (1, "S").source:match ("^@(.*/)") or "./"
local a, b, proc, plug, connect_recorder, connect_input, disconnect_input = dofile (here .. "session.lua") (dir)

local function load (label, when)
	local preset = plug:preset_by_label (label)
	assert (preset, "no preset " .. label)
	local start = ms ()
	local loaded = plug:load_preset (preset)
	print (string.format ("loaded %s (%s): %s, %.0f ms of processor time", label, when, tostring (loaded), ms () - start))
	assert (loaded)
end

-- A recorded part: a second and a half of impulses through the plug-in, then their decay.
local function play_impulses_then_silence ()
	connect_input ()
	wait (1500)
	disconnect_input ()
	wait (3000)
end

local function record (what)
	disconnect_input ()
	connect_recorder ()
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait (500)
	print ("recording:", Session:actively_recording (), what)
	play_impulses_then_silence ()
end

local function stop ()
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait (1000)
	print ("stopped:", not Session:transport_rolling ())
end

b:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)

-- The VST3 preset files of ~/.vst3/presets (the processor box's Presets menu lists them) and
-- Ardour's own preset, each loaded while stopped and then heard.
load ("Hall", "VST3 preset file, stopped")
plug:save_preset ("P1")
print ("saved Ardour's preset P1 with the hall")
load ("Studio", "VST3 preset file, stopped")
record ("studio")
stop ()
load ("P1", "Ardour's preset, stopped")
record ("hall")
stop ()
load ("Studio", "VST3 preset file, stopped")

-- Ardour's preset loaded while playing.
record ("studio")
load ("P1", "Ardour's preset, playing")
play_impulses_then_silence ()
print ("still rolling:", Session:transport_rolling (), "at sample", Session:transport_sample ())
stop ()
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")

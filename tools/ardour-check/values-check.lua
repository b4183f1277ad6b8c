-- Loads presets that change the room and the plug-in's values in Ardour's Lua session tool
-- (ardour7-lua), as check-values.sh runs it. Each load comes right after Ardour has set each of
-- its controls (as it does when a user opens a session), stopped or playing: the values Ardour
-- holds are printed right after the load and a second later, the session is saved right after the
-- load (a snapshot of its own per load), and the output is recorded once the load is done. RUNS
-- loads of each case; WHEN is "stopped", "rolling" or both.
io.stdout:setvbuf ("line")
local dir = os.getenv ("CHECK_DIR")
local runs = tonumber (os.getenv ("RUNS") or "20")
local when_wanted = os.getenv ("WHEN") or "both"
local function wait (milliseconds) ARDOUR.LuaAPI.usleep (milliseconds * 1000) end

local here = debug.getinfo (1, "S").source:match ("^@(.*/)") or "./"
local a, b, proc, plug, connect_recorder, connect_input, disconnect_input = dofile (here .. "session.lua") (dir)

-- The control ports by label, as Ardour numbers them.
local ports, n = {}, 0
for j = 0, plug:parameter_count () - 1 do
	if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
		ports [plug:parameter_label (j)] = { param = j, control = n }
		n = n + 1
	end
end
assert (ports ["Volume"] and ports ["Plugin State"], "the plug-in has no Volume or Plugin State")

-- Both of Ardour's readings of a value: the plug-in's (which first pushes a value Ardour set into
-- the plug-in) and then its own control's, which its interface shows.
local function values ()
	local function read (port)
		local p = ports [port]
		local control = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, p.param), false)
		local plugin_value = ARDOUR.LuaAPI.get_processor_param (proc, p.control, true)
		return plugin_value, control:get_value ()
	end
	local v, vc = read ("Volume")
	local s, sc = read ("Plugin State")
	return string.format ("volume %.4f control %.4f state %.4f control %.4f", v, vc, s, sc)
end

-- Ardour sets each of its controls, which marks its own copy of the value to be pushed into the
-- plug-in when it is next read, as when a session opens (set_control_ids).
local function set_controls (volume, state)
	ARDOUR.LuaAPI.set_processor_param (proc, ports ["Volume"].control, volume)
	ARDOUR.LuaAPI.set_processor_param (proc, ports ["Plugin State"].control, state)
	wait (200)
end

local function load (label)
	local preset = plug:preset_by_label (label)
	assert (preset, "no preset " .. label)
	assert (plug:load_preset (preset), "Ardour refused the preset " .. label)
end

local function stop ()
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait (1000)
end

-- Impulses through the plug-in, recorded with their decay.
local function record (what)
	disconnect_input ()
	connect_recorder ()
	b:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait (500)
	print ("recording:", Session:actively_recording (), what)
	connect_input ()
	wait (1500)
	disconnect_input ()
	wait (1500)
	stop ()
	Session:disable_record (false, false)
	b:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
end

disconnect_input ()

-- What the rooms sound like with the values that cannot be lost (the defaults): the hall at 0 dB,
-- and the plug-in left out of the signal.
load ("Hall")
record ("calibration hall")
proc:deactivate ()
record ("calibration dry")
proc:activate ()

-- The plug-in's presets (VST3 preset files) and Ardour's own, saved from them.
load ("HallLoud")
plug:save_preset ("OwnHallLoud")
load ("HallOff")
plug:save_preset ("OwnHallOff")
load ("Studio")

local cases = { "HallLoud", "HallOff", "OwnHallLoud", "OwnHallOff" }

for run = 1, runs do
	for _, when in ipairs ({ "stopped", "rolling" }) do
		if when_wanted == "both" or when_wanted == when then
			for _, label in ipairs (cases) do
				local name = string.format ("%s-%s-%d", label, when, run)
				-- From the studio at 0 dB, with Ardour's controls set as when a session opens.
				load ("Studio")
				set_controls (0.5, 1)
				if when == "rolling" then
					Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
					wait (500)
				end
				load (label)
				print ("after load " .. name .. ": " .. values ())
				Session:save_state (name, false, false, false, false, false)
				wait (1000)
				print ("a second later " .. name .. ": " .. values () .. " rolling " .. tostring (Session:transport_rolling ()))
				if when == "rolling" then stop () end
				record (name)
			end
		end
	end
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")

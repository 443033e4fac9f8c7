-- Shared by the scripts that drive the headless session tool in the tests.
io.stdout:setvbuf ("no")

tavo = {}

function tavo.fail (message)
	print ("FAIL " .. message)
	os.exit (3)
end

function tavo.start_engine ()
	if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then
		tavo.fail ("no dummy audio backend")
	end
end

-- Ends the tool. Its exit handlers free what the engine's process thread
-- still uses while a session runs, so close the session and stop the engine
-- first.
function tavo.finish ()
	close_session ()
	AudioEngine:stop (false)
	os.exit (0)
end

-- The controls of a Tavo instance by parameter name. VST3 parameters are
-- plug-in controls; LV2 ones are properties, found by their URIs.
function tavo.controls (proc)
	local automatable = proc:to_automatable ()
	local plugin = proc:to_insert ():plugin (0)
	local found = {}

	for j = 0, plugin:parameter_count () - 1 do
		local control = automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, j), false)
		if not control:isnil () then
			found[plugin:parameter_label (j):lower ():gsub (" ", "_")] = control
		end
	end

	local property_automation = 8
	for id = 1, 4096 do
		local control = automatable:automation_control (Evoral.Parameter (property_automation, 0, id), false)
		if not control:isnil () then
			local key = control:name ():match ("tavo:([%w_]+)$")
			if key then found[key] = control end
		end
	end
	return found
end

-- The instance on a track (the first plug-in of its strip).
function tavo.instance (session, track_name)
	local route = session:route_by_name (track_name)
	if route:isnil () then tavo.fail ("no track " .. track_name) end
	local proc = route:nth_plugin (0)
	if proc:isnil () then tavo.fail ("no plug-in on " .. track_name) end
	return route, proc
end

-- Lets the engine run long enough for every instance to take in what the
-- others share (the analysis master passes every few tens of milliseconds).
function tavo.settle ()
	ARDOUR.LuaAPI.wait_for_process_callback (50, 5000)
	ARDOUR.LuaAPI.usleep (1500000)
end

-- Arguments after the script name, as a list.
function tavo.args ()
	local list = {}
	for i = 1, #arg do list[i] = arg[i] end
	return list
end

-- configure-session.lua <folder> <name> <setting>...
-- Settings: <track>:<parameter>=<value as the host takes it>, <track>:bypass, <track>:mute.
dofile (debug.getinfo (1, "S").source:sub (2):match ("(.*/)") .. "tavo.lua")
local a = tavo.args ()

tavo.start_engine ()
local session = load_session (a[1], a[2])
if session == nil then tavo.fail ("cannot load " .. a[1]) end

-- As a user would: the instances have taken in their saved states first.
tavo.settle ()

for i = 3, #a do
	local track_name, what = a[i]:match ("^(.-):(.+)$")
	local route, proc = tavo.instance (session, track_name)
	local key, value = what:match ("^([%w_]+)=(-?[%d.]+)$")

	if key then
		local control = tavo.controls (proc)[key]
		if control == nil then tavo.fail ("no parameter " .. key) end
		control:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
	elseif what == "bypass" then
		-- The strip's bypass: the host switches the plug-in's own bypass
		-- when it has one, so its latency stays.
		proc:to_insert ():enable (false)
	elseif what == "mute" then
		route:mute_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	else
		tavo.fail ("unknown setting " .. a[i])
	end
end

tavo.settle ()
session:save_state ("", false, false, false, false, false)
tavo.finish ()

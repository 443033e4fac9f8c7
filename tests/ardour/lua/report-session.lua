-- report-session.lua <folder> <name>
-- Prints every instance's latency and its track's, as the host sees them.
dofile (debug.getinfo (1, "S").source:sub (2):match ("(.*/)") .. "tavo.lua")
local a = tavo.args ()

tavo.start_engine ()
local session = load_session (a[1], a[2])
if session == nil then tavo.fail ("cannot load " .. a[1]) end
tavo.settle ()

for route in session:get_tracks ():iter () do
	local proc = route:nth_plugin (0)
	if not proc:isnil () then
		print ("LATENCY " .. route:name () .. " " .. proc:signal_latency () .. " " .. route:signal_latency ())
	end
end
tavo.finish ()

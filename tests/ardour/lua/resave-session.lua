-- resave-session.lua <folder> <name>
-- Opens a saved session, lets it run, and saves it again.
dofile (debug.getinfo (1, "S").source:sub (2):match ("(.*/)") .. "tavo.lua")
local a = tavo.args ()

tavo.start_engine ()
local session = load_session (a[1], a[2])
if session == nil then tavo.fail ("cannot load " .. a[1]) end

tavo.settle ()
session:save_state ("", false, false, false, false, false)
tavo.finish ()

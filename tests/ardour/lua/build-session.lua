-- build-session.lua <folder> <name> <LV2|VST3> <plug-in id> <track:channels>...
-- A 48 kHz session with one Tavo instance first in every track's strip.
dofile (debug.getinfo (1, "S").source:sub (2):match ("(.*/)") .. "tavo.lua")
local a = tavo.args ()
local folder, name, format, plugin_id = a[1], a[2], a[3], a[4]

tavo.start_engine ()
local session = create_session (folder, name, 48000)
if session == nil then tavo.fail ("cannot create " .. folder) end

for i = 5, #a do
	local track_name, channels = a[i]:match ("^(.+):(%d)$")
	local tracks = session:new_audio_track (tonumber (channels), 2, nil, 1, track_name,
	                                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	for track in tracks:iter () do
		track:set_strict_io (true)
		local proc = ARDOUR.LuaAPI.new_plugin (session, plugin_id, ARDOUR.PluginType[format], "")
		if proc:isnil () then tavo.fail ("the host does not find " .. plugin_id) end
		if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then tavo.fail ("cannot insert on " .. track_name) end
		-- A mono track feeds both sides at unity, as a mixdown does, not at
		-- the panner's centre level.
		if tonumber (channels) == 1 then track:panner_shell ():set_bypassed (true) end
		print ("TRACK " .. track:name () .. " in=" .. track:n_inputs ():n_audio () .. " out=" .. track:n_outputs ():n_audio ())
	end
end

session:save_state ("", false, false, false, false, false)
tavo.finish ()

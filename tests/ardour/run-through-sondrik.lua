-- Ardour's headless session tool on its dummy back end: lists the plug-ins it
-- knows, puts Sondrik (VST3) on a stereo track fed by the back end's sine and
-- lets the engine run. Prints LISTED, PROCESSED and METER lines for the caller.
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy back end")
backend:set_device_name ("Sine Wave")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the engine did not start")
assert (create_session (os.getenv ("SESSION_DIR"), "through", 48000), "no session")

for p in ARDOUR.LuaAPI.list_plugins ():iter () do
  if p.name == "Sondrik" then
    print ("LISTED", p.name, p.creator, p.category, ARDOUR.PluginType.name (p.type))
  end
end

local track = Session:new_audio_track (2, 2, nil, 1, "Through", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Sondrik", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "Sondrik could not be made")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "Sondrik could not be inserted")
track:input ():connect (track:input ():nth (0), "system:capture_1", nil)
track:input ():connect (track:input ():nth (1), "system:capture_2", nil)
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

ARDOUR.LuaAPI.usleep (3000000)

-- Timing statistics exist only for a plug-in that has processed audio.
local ran = plugin:to_insert ():get_stats (0, 0, 0, 0)
print ("PROCESSED", tostring (ran))
for c = 0, 1 do
  print ("METER", c, track:peak_meter ():meter_level (c, ARDOUR.MeterType.MeterPeak))
end
-- A route or plug-in the script still holds would be deleted by Lua's collector
-- after the session it belongs to, into freed memory.
track, plugin = nil, nil
collectgarbage ()
close_session ()

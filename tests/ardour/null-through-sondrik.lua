-- Ardour's headless session tool on its dummy back end: the back end's sine goes to
-- two stereo tracks, one with Sondrik (restoring a plug-in with latency), the other
-- dry with its polarity inverted, both to the master bus. Ardour aligns the tracks
-- by the latency Sondrik reports, so the master bus nulls when that latency is the
-- delay Sondrik's audio really has. A new session is made and saved when SESSION_NAME
-- names none yet, else the saved one is opened. Prints MASTER, LATENCY, TRACK and NULL
-- lines.
-- RATE, SESSION_DIR, SESSION_NAME, FRESH (1: make and save) and EXPECTED_LATENCY
-- come from the environment.
local rate = tonumber (os.getenv ("RATE"))
local dir, name = os.getenv ("SESSION_DIR"), os.getenv ("SESSION_NAME")
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy back end")
backend:set_device_name ("Sine Wave")
backend:set_sample_rate (rate)
backend:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the engine did not start")

-- Made in a function of its own, so that none of its routes outlives the session.
local function makeSession ()
  -- Ardour connects a new route's ports on a thread of its own, which may come after
  -- the connections made here (the source track then also reached the master bus):
  -- the script makes every connection itself.
  ARDOUR.config ():set_output_auto_connect (ARDOUR.AutoConnectOption.ManualConnect)
  assert (create_session (dir, name, rate), "no session")
  -- Ardour aligns what meets at a bus, not live input at tracks: the track only
  -- feeds two busses.
  local source = Session:new_audio_track (2, 2, nil, 1, "Source", ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, false):front ()
  source:input ():connect (source:input ():nth (0), "system:capture_1", nil)
  source:input ():connect (source:input ():nth (1), "system:capture_2", nil)
  source:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  local busses = Session:new_audio_route (2, 2, nil, 2, "B", ARDOUR.PresentationInfo.Flag.AudioBus,
                                          ARDOUR.PresentationInfo.max_order)
  local through, dry = busses:front (), busses:back ()
  through:set_name ("Through")
  dry:set_name ("Dry")
  local master = Session:master_out ()
  for _, b in ipairs ({ through, dry }) do
    for c = 0, 1 do
      source:output ():connect (source:output ():nth (c), b:input ():nth (c):name (), nil)
      b:output ():connect (b:output ():nth (c), master:input ():nth (c):name (), nil)
    end
  end
  local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Sondrik", ARDOUR.PluginType.VST3, "")
  assert (not plugin:isnil (), "Sondrik could not be made")
  assert (through:add_processor_by_index (plugin, 0, nil, true) == 0, "Sondrik could not be inserted")
  dry:phase_control ():set_phase_invert (0, true)
  dry:phase_control ():set_phase_invert (1, true)
end

local fresh = os.getenv ("FRESH") == "1"
if fresh then
  makeSession ()
else
  assert (load_session (dir, name), "the saved session did not open")
end

-- Meters read what came once Sondrik plays and Ardour aligns the busses by the
-- latency expected (or, at most a minute later, whatever it then does).
local expected = tonumber (os.getenv ("EXPECTED_LATENCY"))
local through = Session:route_by_name ("Through")
local dry = Session:route_by_name ("Dry")
for _ = 1, 600 do
  ARDOUR.LuaAPI.usleep (100000)
  if through:signal_latency () == expected
     and through:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak) > -30 then
    break
  end
end
-- What reaches the master bus: the two busses, and on no channel the source itself.
local master = Session:master_out ()
local function masterInputs ()
  local wiring = {}
  for _, r in ipairs ({ "Source", "Through", "Dry" }) do
    local route, reaches = Session:route_by_name (r), 0
    for c = 0, 1 do
      if route:output ():nth (c):connected_to (master:input ():nth (c):name ()) then
        reaches = reaches + 1
      end
    end
    wiring[#wiring + 1] = r .. "=" .. reaches
  end
  return table.concat (wiring, " ")
end
print ("MASTER", masterInputs ())
ARDOUR.LuaAPI.usleep (500000)
master:peak_meter ():reset_max ()
ARDOUR.LuaAPI.usleep (2000000)
print ("LATENCY", through:signal_latency (), dry:signal_latency ())
print ("TRACK", through:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak),
       dry:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak))
for c = 0, 1 do
  print ("NULL", c, master:peak_meter ():meter_level (c, ARDOUR.MeterType.MeterPeak))
end
if fresh then
  Session:save_state ("", false, false, false, false, false)
end
-- A route the script still holds is deleted by Lua's collector after the session it
-- belongs to, into freed memory (the host then aborted now and then): none is left.
through, dry, master = nil, nil, nil
collectgarbage ()
close_session ()

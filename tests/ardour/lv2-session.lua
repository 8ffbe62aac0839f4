-- Run by check-ardour-lv2.sh through ardour7-lua, one step per start, on the
-- "None (Dummy)" backend:
--   create   a session with one stereo track and the LV2 inserted, saved
--   reopen   the session opened, its nine values printed, saved again
--   move     the session opened, Rate set to 5 as a user's control does, saved
--   set      the session opened, every control set as a user's controls do,
--            to the values STERNHALL_ARDOUR_SET gives ("Label=value" lines), saved
--   presets  the session opened, each of the plug-in's presets Ardour lists
--            loaded through its preset call ("preset <label>" before each)
--   record   the session opened, its track armed and three seconds recorded
--            from the Dummy backend's inputs (STERNHALL_ARDOUR_DEVICE names
--            the signal), saved
--   bypass   the session opened, the plug-in deactivated, saved
-- Prints "value <label>=<value>" for each input control Ardour lists.
local dir = assert(os.getenv("STERNHALL_SESSION_DIR"), "STERNHALL_SESSION_DIR is not set")
local step = assert(os.getenv("STERNHALL_ARDOUR_STEP"), "STERNHALL_ARDOUR_STEP is not set")
local name = "lv2-session"

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
local device = os.getenv("STERNHALL_ARDOUR_DEVICE")
if device then
  assert(AudioEngine:set_device_name(device) == 0, "the Dummy backend has no device " .. device)
end
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")

local function the_plugin()
  for route in Session:get_routes():iter() do
    local i = 0
    while true do
      local proc = route:nth_plugin(i)
      if proc:isnil() then break end
      if proc:display_name() == "Sternhall Phaser" then return proc end
      i = i + 1
    end
  end
  return nil
end

-- The plug-in's input controls as Ardour lists them: (index, label), the
-- index counting every control port, as LuaAPI's parameter calls do.
local function controls(proc)
  local plug = proc:to_insert():plugin(0)
  local list = {}
  local n = 0
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) then
      if plug:parameter_is_input(j) then
        list[#list + 1] = { n, plug:parameter_label(j) }
      end
      n = n + 1
    end
  end
  return list
end

local function print_values(proc)
  for _, c in ipairs(controls(proc)) do
    local value, ok = ARDOUR.LuaAPI.get_processor_param(proc, c[1], true)
    print(string.format("value %s=%.9g", c[2], value))
  end
  io.stdout:flush()
end

-- Polls until the condition holds, for at most 30 s.
local function wait_until(condition, what)
  for _ = 1, 600 do
    if condition() then return end
    ARDOUR.LuaAPI.usleep(50000)
  end
  error(what)
end

local function record_seconds(seconds)
  local track = nil
  for route in Session:get_routes():iter() do
    if not route:to_track():isnil() then track = route:to_track() end
  end
  assert(track, "the session has no track")
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  -- The take starts a second in, so that the export's fade-in at its start
  -- (Ardour's declick, applied after the plug-ins) falls on silence.
  local start = Session:nominal_sample_rate()
  Session:request_locate(start, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  wait_until(function() return Session:transport_sample() == start end, "the transport did not move to the take's start")
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  wait_until(function() return Session:transport_sample() >= start + seconds * Session:nominal_sample_rate() end,
             "the transport did not roll while recording")
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  wait_until(function() return Session:transport_stopped() and not Session:actively_recording() end,
             "the recording did not stop")
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  wait_until(function() return track:playlist():region_list():size() > 0 end, "the recording left no region")
  -- The session (what is exported) from zero: the take and the silence before it.
  local range = Session:locations():session_range_location()
  assert(range, "the recording left no session range")
  range:set_start(Temporal.timepos_t(0), true)
  print(string.format("session %d %d", Session:current_start_sample(), Session:current_end_sample()))
  for region in track:playlist():region_list():iter() do
    print(string.format("region %s %d %d", region:name(), region:position():samples(), region:length():samples()))
  end
end

local function set_value(proc, label, value)
  for _, c in ipairs(controls(proc)) do
    if c[2] == label then
      assert(ARDOUR.LuaAPI.set_processor_param(proc, c[1], value), label .. " could not be set")
      return
    end
  end
  error("no control labelled " .. label)
end

if step == "create" then
  local s = create_session(dir, name, 48000)
  assert(s, "no session")
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Phaser", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local track = nil
  for t in tracks:iter() do track = t end
  assert(track, "no track")
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Sternhall Phaser", ARDOUR.PluginType.LV2, "")
  assert(not proc:isnil(), "Ardour did not find the LV2 Sternhall Phaser")
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in could not be inserted")
  print_values(proc)
else
  local s = load_session(dir, name)
  assert(s, "the session did not open")
  local proc = the_plugin()
  assert(proc, "the reopened session has no Sternhall Phaser")
  if step == "move" then
    set_value(proc, "Rate", 5.0)
  end
  if step == "set" then
    local values = assert(os.getenv("STERNHALL_ARDOUR_SET"), "STERNHALL_ARDOUR_SET is not set")
    for label, value in values:gmatch("([^\n=]+)=([^\n]+)") do
      set_value(proc, label, tonumber(value))
    end
  end
  if step == "record" then
    record_seconds(3)
    Session:save_state("", false, false, false, false, false)
    close_session()
    return
  end
  if step == "bypass" then
    proc:deactivate()
    Session:save_state("", false, false, false, false, false)
    close_session()
    return
  end
  if step == "presets" then
    local plugin = proc:to_insert():plugin(0)
    for preset in plugin:get_info():get_presets(false):iter() do
      print("preset " .. preset.label)
      io.stdout:flush()
      assert(plugin:load_preset(preset), "Ardour could not load " .. preset.label)
      print_values(proc)
    end
    close_session()
    return
  end
  -- A second of playback before the save, as when a user opens a session
  -- and listens: the plug-in takes its ports' values as it runs.
  local before = Session:transport_sample()
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  wait_until(function() return Session:transport_sample() >= before + 48000 end, "the transport did not roll")
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  print_values(proc)
end
Session:save_state("", false, false, false, false, false)
close_session()

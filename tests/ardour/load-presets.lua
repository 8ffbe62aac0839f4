-- Run by check-ardour.sh through ardour7-lua: a new session on the "None
-- (Dummy)" backend, one stereo track with the plug-in inserted, then each of
-- its factory presets loaded through Ardour's own preset call (the call that
-- holds Ardour 7.3's plug-in lock) and the nine parameters read back. Prints "preset <label>" before each load and
-- "value <label> <index> <value>" for each parameter after it, so a hang
-- shows where it happened.
local session_dir = assert(os.getenv("STERNHALL_SESSION_DIR"), "STERNHALL_SESSION_DIR is not set")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")
local s = create_session(session_dir, "presets", 48000)
assert(s, "no session")

-- The first start only records the bundle in Ardour's plug-in scan log; the
-- scanner then indexes it and the next start can insert it.
if os.getenv("STERNHALL_ARDOUR_STEP") == "discover" then
  close_session()
  return
end

local tracks = Session:new_audio_track(2, 2, nil, 1, "Phaser", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = nil
for t in tracks:iter() do track = t end
assert(track, "no track")

local proc = ARDOUR.LuaAPI.new_plugin(Session, "Sternhall Phaser", ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "Ardour did not find the VST3 Sternhall Phaser")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in could not be inserted")
local plugin = proc:to_insert():plugin(0)

local count = 0
for preset in plugin:get_info():get_presets(false):iter() do
  count = count + 1
  print("preset " .. preset.label)
  io.stdout:flush()
  assert(plugin:load_preset(preset), "Ardour could not load " .. preset.label)
  for i = 0, 8 do
    local value, ok = ARDOUR.LuaAPI.get_processor_param(proc, i, true)
    print(string.format("value %s %d %.9g", preset.label, i, value))
  end
  io.stdout:flush()
end
print("presets " .. count)
Session:save_state("", false, false, false, false, false)
close_session()

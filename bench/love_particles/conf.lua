-- The peer of bench_particles: a 640 x 360 window, vsync off, no audio.
function love.conf(t)
    t.window.width = 640
    t.window.height = 360
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
end

-- Keeps N live particles of a 64 x 64 soft disk image at scale 0.25, drifting over the window, in
-- one particle system; each frame the system is updated and drawn, for a few seconds, then prints
-- particles per second. Usage:
--   SDL_VIDEODRIVER=offscreen love bench/love_particles 10000
local count, system
local frames, elapsed, warmup = 0, 0, 3

function love.load(args)
    count = tonumber(args[1]) or 10000
    local data = love.image.newImageData(64, 64)
    data:mapPixel(function(x, y)
        local dx, dy = (x + 0.5 - 32) / 32, (y + 0.5 - 32) / 32
        local a = math.max(0, math.min(1, (0.95 - math.sqrt(dx * dx + dy * dy)) * 16))
        return 1, 1, 1, a
    end)
    local image = love.graphics.newImage(data)
    system = love.graphics.newParticleSystem(image, count)
    system:setParticleLifetime(1000000, 1000000)
    system:setEmissionArea("uniform", 320, 180)
    system:setPosition(320, 180)
    system:setSpeed(6, 30)
    system:setSpread(2 * math.pi)
    system:setSizes(0.25)
    system:setColors(1, 1, 1, 1, 1, 1, 1, 0.6)
    system:emit(count)
end

function love.update(dt)
    system:update(1 / 60)
    if warmup > 0 then
        warmup = warmup - 1
        return
    end
    frames = frames + 1
    elapsed = elapsed + dt
    if elapsed >= 3 then
        print(string.format("love particles=%d live=%d frames=%d particles_per_second=%.0f", count,
                            system:getCount(), frames, count * frames / elapsed))
        love.event.quit()
    end
end

function love.draw()
    love.graphics.clear(0.06, 0.12, 0.25)
    love.graphics.draw(system)
end

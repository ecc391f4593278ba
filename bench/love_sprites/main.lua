-- Draws N sprites a frame (16 x 16 quads of one 256 x 256 image at ((37i) mod 624, (91i) mod 344)),
-- as bench_room_draw does, for a few seconds and prints sprites per second. Usage:
--   SDL_VIDEODRIVER=offscreen love bench/love_sprites 10000
local count, image, quads
local frames, elapsed, warmup = 0, 0, 3

function love.load(args)
    count = tonumber(args[1]) or 10000
    local data = love.image.newImageData(256, 256)
    data:mapPixel(function(x, y) return (x * 7 % 256) / 255, (y * 7 % 256) / 255, 0.5, 1 end)
    image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    quads = {}
    for i = 0, 15 do quads[i] = love.graphics.newQuad(i * 16, 0, 16, 16, 256, 256) end
end

function love.update(dt)
    if warmup > 0 then
        warmup = warmup - 1
        return
    end
    frames = frames + 1
    elapsed = elapsed + dt
    if elapsed >= 3 then
        print(string.format("love sprites=%d frames=%d sprites_per_second=%.0f", count, frames,
                            count * frames / elapsed))
        love.event.quit()
    end
end

function love.draw()
    love.graphics.clear(0.06, 0.12, 0.25)
    for i = 0, count - 1 do
        love.graphics.draw(image, quads[i % 16], (37 * i) % 624, (91 * i) % 344)
    end
end

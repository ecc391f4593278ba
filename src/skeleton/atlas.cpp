/*
 * Turns atlas text into pages and regions in a single pass over its lines. Each trimmed line is
 * blank, a name or a property, told apart by emptiness and by a colon; whether a name opens a page
 * or a region, and which of them a property belongs to, depends on what the reader has open. A new
 * page waits outside the atlas until its header ends, then joins the page list and goes to the
 * host's create callback. Texture coordinates come last, when every property has been read and the
 * host has had its chance to change page sizes. On malformed text the half-built atlas is
 * destroyed, which disposes the pages handed out so far.
 */
#include "skeleton/atlas.h"

#include <charconv>
#include <cmath>

namespace skel {

namespace {

// The \r matters for CRLF text, whose lines keep it after the split at \n. The result is a view
// into the caller's text, so it must not outlive it.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// One "key: v1, v2, ..." line. The format writes at most four values; a fifth is kept so that a
// line with too many is told apart from one with four.
struct Property {
    std::string_view key;
    std::string_view text;  // everything after the colon, trimmed
    std::string_view values[5];
    int count = 0;
};

// The caller passes the line's first colon, so later colons stay in the text. "bounds: 2, 3, 10,
// 20" gives the key "bounds" and four values.
Property SplitProperty(std::string_view line, size_t colon) {
    Property p;
    p.key = Trim(line.substr(0, colon));
    p.text = Trim(line.substr(colon + 1));
    std::string_view rest = p.text;
    while (p.count < 5) {
        const size_t comma = rest.find(',');
        p.values[p.count++] = Trim(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    // Nothing after the colon still yields one empty value, which would pass for a real one; it
    // counts as none.
    if (p.count == 1 && p.values[0].empty()) p.count = 0;
    return p;
}

// The whole string must be one number: "12px" and "1.5" fail because characters are left over, and
// a value too large for an int fails through the error code. A failed call may still have written
// `out`.
bool ParseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool ParseFloat(std::string_view s, float& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    // from_chars also accepts "inf" and "nan", which the finite test turns away.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

struct NamedFilter {
    const char* name;
    AtlasFilter filter;
};
constexpr NamedFilter kFilters[] = {
    {"Nearest", AtlasFilter::Nearest},
    {"Linear", AtlasFilter::Linear},
    {"MipMap", AtlasFilter::MipMap},
    {"MipMapNearestNearest", AtlasFilter::MipMapNearestNearest},
    {"MipMapLinearNearest", AtlasFilter::MipMapLinearNearest},
    {"MipMapNearestLinear", AtlasFilter::MipMapNearestLinear},
    {"MipMapLinearLinear", AtlasFilter::MipMapLinearLinear},
};

struct NamedFormat {
    const char* name;
    AtlasFormat format;
};
constexpr NamedFormat kFormats[] = {
    {"Alpha", AtlasFormat::Alpha},       {"Intensity", AtlasFormat::Intensity},
    {"LuminanceAlpha", AtlasFormat::LuminanceAlpha}, {"RGB565", AtlasFormat::RGB565},
    {"RGBA4444", AtlasFormat::RGBA4444}, {"RGB888", AtlasFormat::RGB888},
    {"RGBA8888", AtlasFormat::RGBA8888},
};

class Reader {
public:
    Reader(Atlas& atlas, std::string_view folder, std::string* error) : atlas_(atlas), folder_(folder), error_(error) {}

    bool Read(std::string_view text) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
        size_t start = 0;
        // `<=` lets the empty piece after a final newline count as a blank line. Without a final
        // newline, `start` ends at size + 1 and the loop stops.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++line_;
            if (!Line(Trim(text.substr(start, end - start)))) return false;
            start = end + 1;
        }
        // Text that ends straight after a page header, with no newline, leaves that page pending;
        // in other cases this does nothing.
        CreatePendingPage();
        for (auto& region : atlas_.regions) AtlasRegion_UpdateUVs(*region);
        return true;
    }

private:
    // Always returns false, so a caller can report and give up in one statement.
    bool Fail(const std::string& what) {
        if (error_) *error_ = "atlas line " + std::to_string(line_) + ": " + what;
        return false;
    }

    static std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

    // A blank line ends a page: the next name is a page's.
    bool Line(std::string_view line) {
        if (line.empty()) {
            CreatePendingPage();
            page_ = nullptr;
            region_ = nullptr;
            return true;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (!page_) {
                pending_ = std::make_unique<AtlasPage>();
                pending_->atlas = &atlas_;
                pending_->index = static_cast<int>(atlas_.pages.size());
                pending_->name = std::string(line);
                // The page is open for properties while still pending. The pointer stays good when
                // ownership moves to the atlas, because the page object itself does not move.
                page_ = pending_.get();
                region_ = nullptr;
                return true;
            }
            // The first region name ends the page's header; for later regions nothing is pending
            // and the call has no effect.
            CreatePendingPage();
            auto region = std::make_unique<AtlasRegion>();
            region->name = std::string(line);
            region->page = page_;
            region_ = region.get();
            atlas_.regions.push_back(std::move(region));
            // Each region starts without an original size, or one given for the region before
            // would keep this one from taking its packed size.
            origSet_ = false;
            return true;
        }
        const Property p = SplitProperty(line, colon);
        if (!page_) return Fail("property " + Quoted(p.key) + " before any page name");
        return region_ ? RegionProperty(p) : PageProperty(p);
    }

    // The page's header is complete: the host makes its texture now, before any of its regions.
    void CreatePendingPage() {
        if (!pending_) return;
        AtlasPage& page = *pending_;
        // Moving the page out empties `pending_`, which makes repeated calls harmless. It joins
        // the atlas before the callback runs, so a failure on a later line still disposes it.
        atlas_.pages.push_back(std::move(pending_));
        if (atlas_.callbacks.createPage) {
            const std::string path = std::string(folder_) + page.name;
            atlas_.callbacks.createPage(page, path.c_str(), atlas_.callbacks.user);
        }
    }

    // The count must match exactly. `out` can be partly filled on failure, so callers parse into
    // locals and copy only after success.
    bool Ints(const Property& p, int wanted, int* out, bool nonNegative) {
        bool ok = p.count == wanted;
        for (int i = 0; ok && i < wanted; ++i) ok = ParseInt(p.values[i], out[i]);
        if (!ok)
            return Fail(Quoted(p.key) + " needs " + std::to_string(wanted) + (wanted == 1 ? " whole number" : " whole numbers") +
                        ", not " + Quoted(p.text));
        if (nonNegative)
            for (int i = 0; i < wanted; ++i)
                if (out[i] < 0) return Fail(Quoted(p.key) + " may not be negative: " + Quoted(p.text));
        return true;
    }

    bool Floats(const Property& p, int wanted, float* out) {
        bool ok = p.count == wanted;
        for (int i = 0; ok && i < wanted; ++i) ok = ParseFloat(p.values[i], out[i]);
        if (!ok) return Fail(Quoted(p.key) + " needs " + std::to_string(wanted) + " numbers, not " + Quoted(p.text));
        return true;
    }

    bool Filter(std::string_view name, AtlasFilter& out) {
        for (const NamedFilter& f : kFilters)
            if (name == f.name) {
                out = f.filter;
                return true;
            }
        return Fail("unknown filter " + Quoted(name));
    }

    bool Bool(const Property& p, bool& out) {
        if (p.count == 1 && p.values[0] == "true") out = true;
        else if (p.count == 1 && p.values[0] == "false") out = false;
        else return Fail(Quoted(p.key) + " is neither true nor false: " + Quoted(p.text));
        return true;
    }

    // Reached only until the page's first region name; from then on the same keys go to the
    // region.
    bool PageProperty(const Property& p) {
        AtlasPage& page = *page_;
        if (p.key == "size") {
            int v[2];
            if (!Ints(p, 2, v, true)) return false;
            page.width = v[0];
            page.height = v[1];
        } else if (p.key == "format") {
            for (const NamedFormat& f : kFormats)
                if (p.text == f.name) {
                    page.format = f.format;
                    return true;
                }
            return Fail("unknown format " + Quoted(p.text));
        } else if (p.key == "filter") {
            // One value sets both.
            if (p.count != 1 && p.count != 2) return Fail("\"filter\" needs a min and a mag filter, not " + Quoted(p.text));
            // The last value is the mag filter: "Linear" sets both from index 0, while "Linear,
            // Nearest" gives min Linear and mag Nearest.
            if (!Filter(p.values[0], page.minFilter) || !Filter(p.values[p.count - 1], page.magFilter)) return false;
        } else if (p.key == "repeat") {
            const std::string_view r = p.text;
            if (r != "x" && r != "y" && r != "xy" && r != "none") return Fail("unknown repeat " + Quoted(r));
            page.repeatX = r == "x" || r == "xy";
            page.repeatY = r == "y" || r == "xy";
        } else if (p.key == "pma") {
            return Bool(p, page.pma);
        }
        // Anything else is data of a newer editor that the page does not need.
        return true;
    }

    // Without an original size of its own, a region's image is its packed pixels.
    void PackedSize(AtlasRegion& r, int width, int height) const {
        r.width = width;
        r.height = height;
        // Makes the order of keys irrelevant: an original size read earlier is kept, and one read
        // later overwrites what is filled in here.
        if (!origSet_) {
            r.originalWidth = width;
            r.originalHeight = height;
        }
    }

    bool RegionProperty(const Property& p) {
        AtlasRegion& r = *region_;
        int v[4];
        if (p.key == "bounds") {
            if (!Ints(p, 4, v, true)) return false;
            r.x = v[0];
            r.y = v[1];
            PackedSize(r, v[2], v[3]);
        } else if (p.key == "xy") {
            if (!Ints(p, 2, v, true)) return false;
            r.x = v[0];
            r.y = v[1];
        } else if (p.key == "size") {
            if (!Ints(p, 2, v, true)) return false;
            PackedSize(r, v[0], v[1]);
        } else if (p.key == "offsets") {
            float f[4];
            if (!Floats(p, 4, f)) return false;
            // The offsets may be fractional or negative but the original size may not, so the last
            // two values are parsed again as integers: "32.0" passes as a float and fails here.
            if (!ParseInt(p.values[2], v[2]) || !ParseInt(p.values[3], v[3]) || v[2] < 0 || v[3] < 0)
                return Fail("\"offsets\" needs an original size of two whole numbers not below 0, not " + Quoted(p.text));
            r.offsetX = f[0];
            r.offsetY = f[1];
            r.originalWidth = v[2];
            r.originalHeight = v[3];
            origSet_ = true;
        } else if (p.key == "offset") {
            float f[2];
            if (!Floats(p, 2, f)) return false;
            r.offsetX = f[0];
            r.offsetY = f[1];
        } else if (p.key == "orig") {
            if (!Ints(p, 2, v, true)) return false;
            r.originalWidth = v[0];
            r.originalHeight = v[1];
            origSet_ = true;
        } else if (p.key == "rotate") {
            return Rotate(p, r);
        } else if (p.key == "index") {
            // Negative values are allowed, as -1 is the value for a region with no index.
            if (!Ints(p, 1, v, false)) return false;
            r.index = v[0];
        } else if (p.key == "split" || p.key == "pad") {
            if (!Ints(p, 4, v, false)) return false;
            (p.key == "split" ? r.splits : r.pads).assign(v, v + 4);
        }
        // Any other key is the region's custom data, which skeletons do not use.
        return true;
    }

    // `true` is the older form of 90. Only quarter turns can be mapped to the page.
    bool Rotate(const Property& p, AtlasRegion& r) {
        int degrees = 0;
        if (p.count == 1 && p.values[0] == "true") degrees = 90;
        else if (p.count == 1 && p.values[0] == "false") degrees = 0;
        else if (p.count != 1 || !ParseInt(p.values[0], degrees))
            return Fail("\"rotate\" is neither true, false nor whole degrees: " + Quoted(p.text));
        if (degrees % 90 != 0) return Fail("\"rotate\" of " + std::to_string(degrees) + " degrees is not a quarter turn");
        // % keeps the sign of the left side, so a negative turn needs 360 added: 450 becomes 90,
        // and -90 stays -90 and then becomes 270.
        degrees %= 360;
        r.degrees = degrees < 0 ? degrees + 360 : degrees;
        return true;
    }

    Atlas& atlas_;
    std::string_view folder_;
    std::string* error_;
    int line_ = 0;
    std::unique_ptr<AtlasPage> pending_;  // its header is being read; not created yet
    // Does not own the page, which belongs to `pending_` or to the atlas. Null at the start and
    // after a blank line, which is what makes the next name a page's.
    AtlasPage* page_ = nullptr;
    // Null while a page header is being read; this decides whether a property goes to the page or
    // to a region.
    AtlasRegion* region_ = nullptr;
    bool origSet_ = false;  // the region's original size was given (else it is the packed size)
};

}  // namespace

// The destructor body runs before the members are destroyed, so the host still gets whole pages.
Atlas::~Atlas() {
    if (!callbacks.disposePage) return;
    for (auto& page : pages) callbacks.disposePage(*page, callbacks.user);
}

// A linear search by exact name. Where several regions share a name, the first in file order is
// found; the atlas keeps ownership of the result.
const AtlasRegion* Atlas::FindRegion(std::string_view name) const {
    for (const auto& region : regions)
        if (region->name == name) return region.get();
    return nullptr;
}

std::unique_ptr<Atlas> Atlas_Read(std::string_view text, std::string_view folder, const AtlasCallbacks& callbacks,
                                  void* rendererObject, std::string* error) {
    auto atlas = std::make_unique<Atlas>();
    // Must be set before reading, since the reader calls createPage through the atlas and the
    // destructor needs disposePage if reading fails. The atlas is on the heap from the start
    // because its pages store its address.
    atlas->callbacks = callbacks;
    atlas->rendererObject = rendererObject;
    Reader reader(*atlas, folder, error);
    if (!reader.Read(text)) return nullptr;  // the pages created so far are disposed with the atlas
    // Success leaves an empty string, not a message from an earlier call.
    if (error) error->clear();
    return atlas;
}

// The region covers width x height pixels of the page, or height x width when it lies turned a
// quarter on it. Without a page size (no image, and none given) the coordinates are all 0.
void AtlasRegion_UpdateUVs(AtlasRegion& region) {
    const AtlasPage* page = region.page;
    if (!page || page->width <= 0 || page->height <= 0) {
        region.u = region.v = region.u2 = region.v2 = 0;
        return;
    }
    // A region of width 10 and height 20 at (2, 4), turned 90 on a 64 x 64 page, covers 20 x 10
    // pixels: u = 2/64, u2 = 22/64, v = 4/64, v2 = 14/64. A half turn keeps width and height as
    // they are.
    const bool turned = region.degrees == 90 || region.degrees == 270;
    const double w = turned ? region.height : region.width, h = turned ? region.width : region.height;
    // Doubles keep the divisions below from being integer ones, which would cut fractions to 0.
    const double pw = page->width, ph = page->height;
    region.u = static_cast<float>(region.x / pw);
    region.v = static_cast<float>(region.y / ph);
    region.u2 = static_cast<float>((region.x + w) / pw);
    region.v2 = static_cast<float>((region.y + h) / ph);
}

}  // namespace skel

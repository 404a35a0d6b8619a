// The labels of the map.
#include "labels.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core.hpp"
#include "text.h"

namespace zarv::station::core::drawing {

namespace {

// The part of a name that tells entities of one prefix apart: "Rotuma" of
// "Rotuma Island", "South Sandwich" of "South Sandwich Islands", "Amsterdam"
// of "Amsterdam & St. Paul Is.".
std::string short_name(const std::string &name) {
    // When neither ',' nor " &" occurs, the minimum of the two npos is npos and the whole name is
    // kept; "Amsterdam & St. Paul Is." keeps "Amsterdam".
    std::string text = name.substr(0, std::min(name.find(','), name.find(" &")));
    std::vector<std::string> words = nonempty_parts(text, ' ');
    // Trailing island words go, but one word always stays, so a bare "Island" is kept.
    while (words.size() > 1 && (words.back() == "Island" || words.back() == "Islands" ||
                                words.back() == "Is." || words.back() == "Reef")) {
        words.pop_back();
    }
    std::string out;
    for (const std::string &word : words) {
        // Words are added while the text stays within 14 characters, and the first word is kept
        // whatever its length: "South Sandwich" is exactly 14 and fits.
        if (!out.empty() && out.size() + 1 + word.size() > 14) {
            break;
        }
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

}  // namespace

// Gives each place a label in three passes: count the places that share each bare prefix; label
// each place with its bare prefix, adding the short name when the prefix is shared and carries a
// '/'; then, for any label still shared, give every place holding it the short name, with or
// without a mark.
void name_labels(std::vector<map_place> &places) {
    const auto plain = [](const std::string &prefix) {
        // Drops one leading '*' and cuts at the first '/': "*GM/s" gives "GM".
        const std::string bare = prefix.substr(prefix[0] == '*' ? 1 : 0);
        return bare.substr(0, bare.find('/'));
    };
    std::map<std::string, int> sharing;
    for (const map_place &p : places) {
        ++sharing[plain(p.prefix)];
    }
    std::map<std::string, int> labelled;
    for (map_place &p : places) {
        p.label = plain(p.prefix);
        // Only the marked places of a shared prefix get a name here; an unmarked one keeps the
        // bare prefix unless the last pass finds it still alike.
        if (sharing[p.label] > 1 && p.prefix.find('/') != std::string::npos) {
            p.label += " " + short_name(p.name);
        }
        ++labelled[p.label];
    }
    for (map_place &p : places) {
        // The counts come from the second pass and are not updated while labels are rewritten, so
        // every place of a shared label is renamed.
        if (labelled[p.label] > 1) {  // still alike: the name tells them apart
            p.label = plain(p.prefix) + " " + short_name(p.name);
        }
    }
}

// Each dot named by `wanted` is first tried beside its dot; only then do leaders go out for the
// rest, so no leader takes room a later dot needed beside itself. The address of `dots` is kept
// for free() and dot_of(), so the vector must outlive this call.
void labeller::place(const std::vector<dot> &dots, const std::vector<map_place> &places,
                     point centre, const std::function<bool(std::size_t)> &wanted) {
    dots_ = &dots;
    std::vector<bool> done(dots.size());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        done[i] = !wanted(dots[i].place);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < dots.size(); ++i) {
            if (!done[i]) {
                done[i] = pass == 0 ? beside(dots[i], places[dots[i].place].label)
                                    : leader(dots[i], places[dots[i].place].label, centre);
            }
        }
    }
    // A dot still without one: the labels of the dots around it make way,
    // its label goes out first and theirs after it, or all stay as they
    // were.
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (!done[i]) {
            done[i] = make_way(dots[i], places, centre);
        }
    }
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (!done[i]) {
            missing.push_back(dots[i].place);
        }
    }
}

// The box reaches 0.8 font above the baseline and 0.25 font below it.
box labeller::text_box(point text, double width) const {
    return {text.x, text.y - 0.8 * font_, text.x + width, text.y + 0.25 * font_};
}

// The area must hold the bare box; every other test uses the box grown by clearance. Dots always
// block, the label's own dot included.
bool labeller::free(const box &b) const {
    if (!area_.holds(b)) {
        return false;
    }
    const box padded = b.grown(clearance);
    for (const box &o : boxes_) {
        if (padded.overlaps(o)) {
            return false;
        }
    }
    for (const label &o : labels) {
        if (padded.overlaps(o.bounds) || (o.leader && segment_touches(o.from, o.to, padded))) {
            return false;
        }
    }
    for (const circle &c : no_go_) {
        if (touches(padded, c)) {
            return false;
        }
    }
    for (const circle &c : walls_) {
        if (touches(padded, c)) {
            return false;
        }
    }
    for (const auto &[a, b] : lines_) {
        if (segment_touches(a, b, padded)) {
            return false;
        }
    }
    for (const circle &c : inside_) {
        // A label must lie wholly within every circle of keep_inside; its unpadded corners are
        // tested.
        for (const point corner : {point{b.left, b.top}, point{b.right, b.top},
                                   point{b.left, b.bottom}, point{b.right, b.bottom}}) {
            if (std::hypot(corner.x - c.centre.x, corner.y - c.centre.y) > c.r) {
                return false;
            }
        }
    }
    for (const dot &d : *dots_) {
        if (touches(padded, {d.at, d.r})) {
            return false;
        }
    }
    return true;
}

// Works on a copy of the labels: the labels of dots within 8 mm are removed, this dot gets a
// leader, then each removed one is placed again, beside or by leader. The && stops at the first
// failure, and the whole set is then put back.
bool labeller::make_way(const dot &d, const std::vector<map_place> &places, point centre) {
    const std::vector<label> before = labels;
    std::vector<std::size_t> moved;
    labels.clear();
    for (const label &l : before) {
        const point &at = dot_of(l.place).at;
        if (std::hypot(at.x - d.at.x, at.y - d.at.y) < 8) {
            moved.push_back(l.place);
        } else {
            labels.push_back(l);
        }
    }
    bool done = leader(d, places[d.place].label, centre);
    for (std::size_t place : moved) {
        const dot &o = dot_of(place);
        done = done && (beside(o, places[place].label) || leader(o, places[place].label, centre));
    }
    if (!done) {
        labels = before;
    }
    return done;
}

// A linear search; when no dot has the place, the first dot is returned.
const dot &labeller::dot_of(std::size_t place) const {
    for (const dot &d : *dots_) {
        if (d.place == place) {
            return d;
        }
    }
    return dots_->front();
}

bool labeller::beside(const dot &d, const std::string &text) {
    const double width = text_em(text) * font_, gap = d.r + 0.35;
    const double middle = d.at.y + 0.28 * font_;  // the baseline of a text centred on y
    const double g = gap * 0.75;
    // Eight spots in turn: right, left, the four diagonals at 0.75 of the gap, then centred above
    // and below. For the spot above, the box's bottom is d.at.y - g and its top is further up by
    // 1.05 font.
    const point spots[] = {
        {d.at.x + gap, middle},
        {d.at.x - gap - width, middle},
        {d.at.x + g, d.at.y - g - 0.25 * font_},
        {d.at.x - g - width, d.at.y - g - 0.25 * font_},
        {d.at.x + g, d.at.y + g + 0.8 * font_},
        {d.at.x - g - width, d.at.y + g + 0.8 * font_},
        {d.at.x - width / 2, d.at.y - gap - 0.25 * font_},
        {d.at.x - width / 2, d.at.y + gap + 0.8 * font_},
    };
    for (const point &spot : spots) {
        const box b = text_box(spot, width);
        if (free(b)) {
            labels.push_back({d.place, b, spot, false, {}, {}});
            return true;
        }
    }
    // Places whose dots overlap (the Vatican and the Order of Malta in
    // Rome): its label under or over the other's.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const label o = labels[i];
        const dot &other = dot_of(o.place);
        if (o.leader || std::hypot(other.at.x - d.at.x, other.at.y - d.at.y) >= d.r + other.r) {
            continue;
        }
        const double apart = 1.2 * clearance;
        for (const point spot : {point{o.text.x, o.bounds.bottom + apart + 0.8 * font_},
                                 point{o.text.x, o.bounds.top - apart - 0.25 * font_}}) {
            const box b = text_box(spot, width);
            if (free(b)) {
                labels.push_back({d.place, b, spot, false, {}, {}});
                return true;
            }
        }
    }
    return false;
}

// The direction is the sum of unit vectors pointing away from each dot within 10 mm. If they
// cancel, it points away from the centre; for a dot on the centre it is -pi/2, straight up since y
// runs downwards.
bool labeller::leader(const dot &d, const std::string &text, point centre) {
    const double width = text_em(text) * font_;
    // Away from the dots around it, or else from the centre.
    double ax = 0, ay = 0;
    for (const dot &o : *dots_) {
        const double dx = d.at.x - o.at.x, dy = d.at.y - o.at.y;
        const double r = std::hypot(dx, dy);
        if (r > 0 && r < 10) {
            ax += dx / r, ay += dy / r;
        }
    }
    if (std::hypot(ax, ay) < 1e-9) {
        ax = d.at.x - centre.x, ay = d.at.y - centre.y;
    }
    const double away = std::hypot(ax, ay) < 1e-9 ? -pi / 2 : std::atan2(ay, ax);
    // Every angle is tried at one reach before a longer one, so a short leader is preferred to a
    // straight one.
    for (double reach : {3.0, 4.5, 6.0, 8.0, 10.0, 12.5, 15.0, 18.0, 22.0, 27.0, 33.0, 40.0}) {
        for (int k = 0; k < 24; ++k) {
            // k = 0 gives no turn, k = 1 +15°, k = 2 -15°, and so on up to k = 23 at +180°.
            const double turn = (k % 2 == 1 ? 1 : -1) * ((k + 1) / 2) * pi / 12;
            const double a = away + turn;
            const point end = {d.at.x + reach * std::cos(a), d.at.y + reach * std::sin(a)};
            point spot;
            // Within 60° of the right, the text starts just past the end; within 60° of the left,
            // it ends there; otherwise it is centred above (sin < 0) or below.
            if (std::cos(a) >= 0.5) {
                spot = {end.x + 0.2, end.y + 0.28 * font_};
            } else if (std::cos(a) <= -0.5) {
                spot = {end.x - 0.2 - width, end.y + 0.28 * font_};
            } else if (std::sin(a) < 0) {
                spot = {end.x - width / 2, end.y - 0.35 * font_};
            } else {
                spot = {end.x - width / 2, end.y + 1.05 * font_};
            }
            const box b = text_box(spot, width);
            // The line starts 0.2 mm outside the dot's edge.
            const point from = {d.at.x + (d.r + 0.2) * std::cos(a),
                                d.at.y + (d.r + 0.2) * std::sin(a)};
            if (free(b) && clear_line(from, end, d)) {
                labels.push_back({d.place, b, spot, true, from, end});
                return true;
            }
        }
    }
    return false;
}

// Kept-clear boxes block a leader here, but the kept-clear circles and lines are not tested.
bool labeller::clear_line(point from, point to, const dot &own) const {
    for (const box &o : boxes_) {
        if (segment_touches(from, to, o)) {
            return false;
        }
    }
    for (const label &o : labels) {
        // Labels block with 0.1 mm to spare; another leader blocks only by crossing this one.
        if (segment_touches(from, to, o.bounds.grown(0.1)) ||
            (o.leader && segments_cross(from, to, o.from, o.to))) {
            return false;
        }
    }
    // A dot on its own (two places of one spot) leaves it room.
    for (const dot &d : *dots_) {
        // The dot's own place and dots overlapping it (places of one spot) are skipped; any other
        // dot blocks when the line comes within its radius.
        if (d.place != own.place &&
            std::hypot(d.at.x - own.at.x, d.at.y - own.at.y) >= d.r + own.r &&
            near_segment(d.at, from, to, d.r)) {
            return false;
        }
    }
    for (const circle &c : walls_) {
        if (near_segment(c.centre, from, to, c.r)) {
            return false;
        }
    }
    return true;
}

}  // namespace zarv::station::core::drawing

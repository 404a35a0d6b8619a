// Labels for the map: the prefix as operators know it, and where each
// label goes so that it covers no other label, dot or mark.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plane.h"

namespace zarv::station::core::drawing {

struct map_place {
    std::string prefix;  // as the file gives it: *GM/s
    std::string name;
    std::string label;  // as the map shows it: GM Shetland
    double bearing;     // degrees, 0 to 360
    double distance;    // km
};

// The prefix as operators know it: without the file's '*' (not a DXCC
// entity) and '/x' (one of several of a prefix); those of one prefix that
// carry a mark get a short name after it.
void name_labels(std::vector<map_place> &places);

struct dot {
    point at;
    double r;
    std::size_t place;
};

struct label {
    std::size_t place;
    box bounds;
    point text;  // where the text starts, on its baseline
    bool leader = false;
    point from, to;
};

// Labels placed one by one where they overlap no label, dot, leader or mark
// placed before: beside their dot where there is room, else out at the end
// of a leader line, away from the crowd.
class labeller {
public:
    labeller(box area, double font) : area_(area), font_(font) {}

    // No label on these; a leader may cross them.
    void keep_clear(const box &b) { boxes_.push_back(b); }
    void keep_clear(const circle &c) { no_go_.push_back(c); }
    void keep_clear(point a, point b) { lines_.push_back({a, b}); }
    // Neither label nor leader in it.
    void keep_out(const circle &c) { walls_.push_back(c); }
    // Every label inside it.
    void keep_inside(const circle &c) { inside_.push_back(c); }

    // Whether a mark of the map (not a label) may go there: clear of
    // everything kept clear and of the dots.
    bool room_for(const box &b, const std::vector<dot> &dots) {
        dots_ = &dots;
        return free(b);
    }

    // Labels the dots that `wanted` names (by place); every dot is kept clear.
    void place(const std::vector<dot> &dots, const std::vector<map_place> &places, point centre,
               const std::function<bool(std::size_t)> &wanted);

    std::vector<label> labels;
    std::vector<std::size_t> missing;  // places without a label

private:
    static constexpr double clearance = 0.3;  // mm between a label and what is near

    box text_box(point text, double width) const;

    bool free(const box &b) const;

    bool make_way(const dot &d, const std::vector<map_place> &places, point centre);

    const dot &dot_of(std::size_t place) const;

    bool beside(const dot &d, const std::string &text);

    bool leader(const dot &d, const std::string &text, point centre);

    // A leader that crosses no label, leader, mark or other dot.
    bool clear_line(point from, point to, const dot &own) const;

    box area_;
    double font_;
    std::vector<box> boxes_;
    std::vector<circle> no_go_;
    std::vector<std::pair<point, point>> lines_;
    std::vector<circle> walls_;
    std::vector<circle> inside_;
    const std::vector<dot> *dots_ = nullptr;
};

}  // namespace zarv::station::core::drawing

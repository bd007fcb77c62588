// The demo's skeletons, generated: "arm" (two bones, skins "red" and
// "blue", animations "wave" and "rest", a bounding box) and "walker"
// (thirteen bones, a mesh torso, a clipping attachment, bounding boxes,
// "walk" of one second with "footstep" events at 0.25 and 0.75 s, and
// "idle"). Each is a JSON text, an atlas text and one page image; the
// output is the same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SkelGenFile {
    std::string name;            // e.g. "walker.json"
    std::vector<uint8_t> bytes;
};

// The files of one skeleton ("arm" or "walker"): .json, .atlas and the
// page's .png. Empty for another name.
std::vector<SkelGenFile> SkelGen_Make(const std::string& skeleton);
// Every skeleton's files.
std::vector<SkelGenFile> SkelGen_All();

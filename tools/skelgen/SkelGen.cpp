// The demo's skeletons: a region table per skeleton gives both the atlas
// text and the page image (each region a solid block with a darker rim);
// the JSON texts are written out as they read.
#include "SkelGen.h"

#include "GameData_Textures.h"

namespace {

// Builds the files of two hard-coded skeletons in memory, without touching the disk. SkelGen_Make
// picks a Sheet table and a JSON literal by name; the same table then goes through AtlasText and
// through PageImage, so the rectangles named in the atlas are the ones painted on the page. The
// JSON literal is copied as it stands and is not parsed here, so a region name or size changed in
// a table has to be changed by hand in the matching JSON as well. SkelGen_All joins the results
// for both skeletons.
struct Region {
    const char* name;
    // In page pixels, with x and y the corner of smallest coordinates. PageImage does not clip, so
    // a region has to lie wholly on its sheet: x + w at most the width, y + h at most the height.
    // For "upper_blue" that is 64 + 48 = 112 on a page 128 wide.
    int32_t x, y, w, h;
    // PageImage reads the low 24 bits only; alpha is not part of the table, since every painted
    // pixel is opaque.
    uint32_t rgb;  // 0xRRGGBB
};

// One page and the regions on it. The order of the regions is the order of the atlas entries and
// also the painting order, so if two regions overlapped, the later one would cover the earlier.
struct Sheet {
    // Serves twice: as the first line of the atlas text and as the name of the image file that
    // SkelGen_Make returns. Changing it here keeps both in step.
    const char* page;
    // The size of the whole page in pixels; it sets the image's dimensions and is written to the
    // atlas as its "size" line.
    int32_t width, height;
    std::vector<Region> regions;
};

// Writes the page name and page size, then three lines for each region. For the arm sheet the text
// starts with "arm.png" and "size: 128,64", followed by "upper_red", "  xy: 0,0" and "  size:
// 48,16". The two leading spaces set a region's fields apart from the region names, which start at
// the margin.
std::string AtlasText(const Sheet& sheet)
{
    std::string text = std::string(sheet.page) + "\n";
    text += "size: " + std::to_string(sheet.width) + "," + std::to_string(sheet.height) + "\n";
    for (const Region& r : sheet.regions) {
        text += std::string(r.name) + "\n";
        text += "  xy: " + std::to_string(r.x) + "," + std::to_string(r.y) + "\n";
        text += "  size: " + std::to_string(r.w) + "," + std::to_string(r.h) + "\n";
    }
    return text;
}

// Paints the regions into an RGBA buffer, rows from y = 0 on, and returns that buffer encoded as
// PNG. It works from the same x, y, w and h that AtlasText prints, with no scaling, padding or
// rotation between the two.
std::vector<uint8_t> PageImage(const Sheet& sheet)
{
    // The factors are widened to size_t before they are multiplied, so the product is not formed
    // in 32-bit signed arithmetic. The arm page takes 128 * 64 * 4 = 32768 bytes. Filling with 0
    // leaves all pixels outside the regions fully transparent.
    std::vector<uint8_t> rgba(size_t(sheet.width) * size_t(sheet.height) * 4, 0);
    // A region with zero width or height would paint nothing, though AtlasText would still list
    // it.
    for (const Region& r : sheet.regions)
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x) {
                // The rim is one pixel wide and lies inside the region, so it does not spill onto
                // a neighbour. For "upper_red" (48 by 16 at 0, 0) it is x = 0 or 47 and y = 0 or
                // 15.
                const bool rim = x == r.x || y == r.y || x == r.x + r.w - 1 || y == r.y + r.h - 1;
                // Row by row, four bytes to a pixel. On the 128 wide arm page the first pixel of
                // "lower_red" (0, 16) starts at byte (16 * 128 + 0) * 4 = 8192.
                uint8_t* p = &rgba[(size_t(y) * size_t(sheet.width) + size_t(x)) * 4];
                // A shift by one halves each channel on the rim: red 0xD0 (208) becomes 104 there
                // and stays 208 inside.
                const uint32_t shift = rim ? 1 : 0;
                // The mask comes before the darkening shift. With the shift first, the lowest bit
                // of the next higher channel would slide into the top bit of this one.
                p[0] = uint8_t(((r.rgb >> 16) & 0xFF) >> shift);
                p[1] = uint8_t(((r.rgb >> 8) & 0xFF) >> shift);
                p[2] = uint8_t((r.rgb & 0xFF) >> shift);
                // The rim is darker but just as opaque as the inside.
                p[3] = 255;
            }
    // The encoded bytes are returned as the file's content; the pixel buffer itself ends with this
    // function.
    return GameData_WritePNG(rgba.data(), uint32_t(sheet.width), uint32_t(sheet.height));
}

// Copies the characters without a terminating zero, so the file ends with the last character of
// the text. A string literal passed in is first turned into a std::string, which reads up to its
// zero byte.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The red parts fill the left half of the page and the blue parts repeat the same layout 64 pixels
// to the right. The limb names are the "path" values in the skins of kArmJson; the marker
// attachment has no path and goes by its own name. Region sizes equal the attachments' width and
// height (48 by 16, 40 by 12, 12 by 12), so the pictures are not stretched.
const Sheet kArmSheet{"arm.png", 128, 64,
                      {{"upper_red", 0, 0, 48, 16, 0xD03030},
                       {"lower_red", 0, 16, 40, 12, 0xF06060},
                       {"upper_blue", 64, 0, 48, 16, 0x3040D0},
                       {"lower_blue", 64, 16, 40, 12, 0x6070F0},
                       {"marker", 0, 32, 12, 12, 0xF0D040}}};

// Setup pose: the upper arm along +x from the root, the lower arm from its
// end, the target bone at the hand. Without a skin only the bounding box
// shows; "red" and "blue" dress both bones and show the marker. The IK
// constraint "reach" bends the two arm bones so that the hand touches the
// target bone; the transform constraint "follow" puts the marker (drawn
// behind the arm) on the target. "reach" moves the target round a
// rectangle in 2 s: (70, -40), (70, 40), (30, 40), (30, -40) from the root.
// "wave" and "rest" move the target too, so that the reaching arm follows
// them: "wave" lifts and bends it and lets it down again every second,
// "rest" holds it pointing up.
const char* const kArmJson = R"({
"bones": [
  { "name": "root" },
  { "name": "upper", "parent": "root", "length": 48 },
  { "name": "lower", "parent": "upper", "length": 40, "x": 48 },
  { "name": "target", "parent": "root", "x": 88 },
  { "name": "marker", "parent": "root", "x": 88 }
],
"slots": [
  { "name": "marker", "bone": "marker", "attachment": "marker" },
  { "name": "upper", "bone": "upper", "attachment": "upper" },
  { "name": "lower", "bone": "lower", "attachment": "lower" },
  { "name": "hit", "bone": "upper", "attachment": "hitbox" }
],
"skins": [
  { "name": "default", "attachments": {
    "hit": { "hitbox": { "type": "boundingbox", "vertexCount": 4, "vertices": [ 0, -8, 88, -8, 88, 8, 0, 8 ] } }
  } },
  { "name": "red", "attachments": {
    "marker": { "marker": { "width": 12, "height": 12 } },
    "upper": { "upper": { "path": "upper_red", "x": 24, "width": 48, "height": 16 } },
    "lower": { "lower": { "path": "lower_red", "x": 20, "width": 40, "height": 12 } }
  } },
  { "name": "blue", "attachments": {
    "marker": { "marker": { "width": 12, "height": 12 } },
    "upper": { "upper": { "path": "upper_blue", "x": 24, "width": 48, "height": 16 } },
    "lower": { "lower": { "path": "lower_blue", "x": 20, "width": 40, "height": 12 } }
  } }
],
"ik": [
  { "name": "reach", "bones": [ "upper", "lower" ], "target": "target" }
],
"transform": [
  { "name": "follow", "bones": [ "marker" ], "target": "target", "rotateMix": 0, "scaleMix": 0, "shearMix": 0 }
],
"animations": [
  { "name": "wave", "bones": {
    "upper": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 0 } ] },
    "lower": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.5, "angle": 45 }, { "time": 1, "angle": 0 } ] },
    "target": { "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 0.5, "x": -24, "y": 40 },
                               { "time": 1, "x": 0, "y": 0 } ] }
  } },
  { "name": "rest", "bones": {
    "upper": { "rotate": [ { "time": 0, "angle": 90 }, { "time": 1, "angle": 90 } ] },
    "lower": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 0 } ] },
    "target": { "translate": [ { "time": 0, "x": -88, "y": 86 }, { "time": 1, "x": -88, "y": 86 } ] }
  } },
  { "name": "reach", "bones": {
    "target": { "translate": [ { "time": 0, "x": -18, "y": -40 }, { "time": 0.5, "x": -18, "y": 40 },
                               { "time": 1, "x": -58, "y": 40 }, { "time": 1.5, "x": -58, "y": -40 },
                               { "time": 2, "x": -18, "y": -40 } ] }
  } }
]
}
)";

// Left and right limbs share one region each; the right ones are told apart in kWalkerJson by the
// darker slot color "c0c0c0ff". The torso picture stands upright, 32 wide and 48 high, while its
// bone runs along x: the mesh there gives the vertex (0, -16) the uv (0, 1) and (48, 16) the uv
// (1, 0), so the bottom edge of the picture lies at the bone's origin and its top edge at the
// neck.
const Sheet kWalkerSheet{"walker.png", 256, 128,
                         {{"head", 0, 0, 24, 24, 0xF0C090},
                          {"torso", 32, 0, 32, 48, 0x4080C0},
                          {"arm_upper", 72, 0, 28, 10, 0x3070B0},
                          {"arm_lower", 72, 16, 26, 8, 0xF0C090},
                          {"thigh", 104, 0, 32, 12, 0x505060},
                          {"shin", 104, 16, 32, 10, 0x404050},
                          {"dust", 144, 0, 16, 8, 0xC0B090}}};

// y grows upwards: the hip stands 64 above the root, the torso points up
// (90 degrees), the arms and legs hang down from it.
const char* const kWalkerJson = R"({
"bones": [
  { "name": "root" },
  { "name": "hip", "parent": "root", "y": 64 },
  { "name": "torso", "parent": "hip", "length": 48, "rotation": 90 },
  { "name": "neck", "parent": "torso", "length": 8, "x": 48 },
  { "name": "head", "parent": "neck", "length": 24, "x": 8 },
  { "name": "arm_upper_l", "parent": "torso", "length": 28, "x": 44, "rotation": 180 },
  { "name": "arm_lower_l", "parent": "arm_upper_l", "length": 26, "x": 28 },
  { "name": "arm_upper_r", "parent": "torso", "length": 28, "x": 44, "rotation": 180 },
  { "name": "arm_lower_r", "parent": "arm_upper_r", "length": 26, "x": 28 },
  { "name": "thigh_l", "parent": "hip", "length": 32, "rotation": -90 },
  { "name": "shin_l", "parent": "thigh_l", "length": 32, "x": 32 },
  { "name": "thigh_r", "parent": "hip", "length": 32, "rotation": -90 },
  { "name": "shin_r", "parent": "thigh_r", "length": 32, "x": 32, "transform": "noScale" }
],
"slots": [
  { "name": "arm_upper_r", "bone": "arm_upper_r", "attachment": "arm_upper", "color": "c0c0c0ff" },
  { "name": "arm_lower_r", "bone": "arm_lower_r", "attachment": "arm_lower", "color": "c0c0c0ff" },
  { "name": "thigh_r", "bone": "thigh_r", "attachment": "thigh", "color": "c0c0c0ff" },
  { "name": "shin_r", "bone": "shin_r", "attachment": "shin", "color": "c0c0c0ff" },
  { "name": "torso", "bone": "torso", "attachment": "torso", "dark": "102030" },
  { "name": "thigh_l", "bone": "thigh_l", "attachment": "thigh" },
  { "name": "shin_l", "bone": "shin_l", "attachment": "shin" },
  { "name": "clip", "bone": "head", "attachment": "head_clip" },
  { "name": "head", "bone": "head", "attachment": "head" },
  { "name": "arm_upper_l", "bone": "arm_upper_l", "attachment": "arm_upper" },
  { "name": "arm_lower_l", "bone": "arm_lower_l", "attachment": "arm_lower" },
  { "name": "body", "bone": "torso", "attachment": "body" },
  { "name": "head_box", "bone": "head", "attachment": "head_box" },
  { "name": "dust", "bone": "root", "blend": "additive" }
],
"skins": [
  { "name": "default", "attachments": {
    "arm_upper_r": { "arm_upper": { "x": 14, "width": 28, "height": 10 } },
    "arm_lower_r": { "arm_lower": { "x": 13, "width": 26, "height": 8 } },
    "thigh_r": { "thigh": { "x": 16, "width": 32, "height": 12 } },
    "shin_r": { "shin": { "x": 16, "width": 32, "height": 10 } },
    "torso": { "torso": { "type": "mesh",
      "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0, 0.5, 0.5 ],
      "triangles": [ 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4 ],
      "vertices": [ 0, -16, 0, 16, 48, 16, 48, -16, 24, 0 ],
      "hull": 4 } },
    "thigh_l": { "thigh": { "x": 16, "width": 32, "height": 12 } },
    "shin_l": { "shin": { "x": 16, "width": 32, "height": 10 } },
    "clip": { "head_clip": { "type": "clipping", "end": "head", "vertexCount": 4,
      "vertices": [ 0, -14, 26, -14, 26, 14, 0, 14 ] } },
    "head": { "head": { "x": 12, "width": 24, "height": 24 } },
    "arm_upper_l": { "arm_upper": { "x": 14, "width": 28, "height": 10 } },
    "arm_lower_l": { "arm_lower": { "x": 13, "width": 26, "height": 8 } },
    "body": { "body": { "type": "boundingbox", "vertexCount": 4,
      "vertices": [ 0, -16, 48, -16, 48, 16, 0, 16 ] } },
    "head_box": { "head_box": { "type": "boundingbox", "vertexCount": 4,
      "vertices": [ 0, -12, 24, -12, 24, 12, 0, 12 ] } },
    "dust": { "dust": { "y": 4, "width": 16, "height": 8 } }
  } }
],
"events": [
  { "name": "footstep", "int": 1, "float": 0.5, "string": "step" }
],
"animations": [
  { "name": "walk",
    "bones": {
      "hip": { "translate": [ { "time": 0, "x": 0, "y": 0, "curve": [ 0.25, 0, 0.75, 1 ] },
                              { "time": 0.25, "x": 0, "y": -4, "curve": [ 0.25, 0, 0.75, 1 ] },
                              { "time": 0.5, "x": 0, "y": 0, "curve": [ 0.25, 0, 0.75, 1 ] },
                              { "time": 0.75, "x": 0, "y": -4, "curve": [ 0.25, 0, 0.75, 1 ] },
                              { "time": 1, "x": 0, "y": 0 } ] },
      "thigh_l": { "rotate": [ { "time": 0, "angle": 25 }, { "time": 0.5, "angle": -25 }, { "time": 1, "angle": 25 } ] },
      "thigh_r": { "rotate": [ { "time": 0, "angle": -25 }, { "time": 0.5, "angle": 25 }, { "time": 1, "angle": -25 } ] },
      "shin_l": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.25, "angle": 30 }, { "time": 0.5, "angle": 0 },
                              { "time": 1, "angle": 0 } ] },
      "shin_r": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.5, "angle": 0 }, { "time": 0.75, "angle": 30 },
                              { "time": 1, "angle": 0 } ] },
      "arm_upper_l": { "rotate": [ { "time": 0, "angle": -20 }, { "time": 0.5, "angle": 20 }, { "time": 1, "angle": -20 } ] },
      "arm_upper_r": { "rotate": [ { "time": 0, "angle": 20 }, { "time": 0.5, "angle": -20 }, { "time": 1, "angle": 20 } ] }
    },
    "slots": {
      "dust": { "attachment": [ { "time": 0, "name": null }, { "time": 0.25, "name": "dust" },
                                { "time": 0.4, "name": null }, { "time": 0.75, "name": "dust" },
                                { "time": 0.9, "name": null } ] }
    },
    "events": [ { "time": 0.25, "name": "footstep", "string": "left" },
                { "time": 0.75, "name": "footstep", "string": "right" } ] },
  { "name": "idle",
    "bones": {
      "torso": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 3, "curve": "stepped" },
                             { "time": 2, "angle": 0 } ] },
      "head": { "shear": [ { "time": 0, "x": 0, "y": 0 }, { "time": 1, "x": 4, "y": 0 }, { "time": 2, "x": 0, "y": 0 } ] }
    },
    "slots": {
      "head": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 1, "color": "ffe0e0ff" },
                           { "time": 2, "color": "ffffffff" } ] }
    },
    "drawOrder": [ { "time": 0 }, { "time": 1, "offsets": [ { "slot": "arm_upper_r", "offset": 9 } ] },
                   { "time": 2 } ] }
]
}
)";

}  // namespace

// The sheets hold vectors and are built when the program starts, so this must not be called from
// the initializer of a global in another source file, which may run before them.
std::vector<SkelGenFile> SkelGen_Make(const std::string& skeleton)
{
    // Both pointers are set together in each accepted branch; a new branch has to set both,
    // because they are used below without a test.
    const Sheet* sheet = nullptr;
    const char* json = nullptr;
    if (skeleton == "arm") {
        sheet = &kArmSheet;
        json = kArmJson;
    } else if (skeleton == "walker") {
        sheet = &kWalkerSheet;
        json = kWalkerJson;
    } else {
        // The comparison is exact, so "Arm" or an empty name ends here too. The caller sees an
        // empty list and no exception.
        return {};
    }
    // "arm" gives arm.json, arm.atlas and arm.png. The first two names come from the argument, the
    // third from the sheet, which is what makes it agree with the page named inside the atlas.
    return {{skeleton + ".json", Bytes(json)},
            {skeleton + ".atlas", Bytes(AtlasText(*sheet))},
            {sheet->page, PageImage(*sheet)}};
}

// Returns six files, the arm's three before the walker's three. A skeleton added to SkelGen_Make
// has to be added here too, since the names are not kept in a list.
std::vector<SkelGenFile> SkelGen_All()
{
    std::vector<SkelGenFile> files = SkelGen_Make("arm");
    // The temporary vector lives until the loop ends, so its elements can be moved from instead of
    // copying the image bytes.
    for (SkelGenFile& f : SkelGen_Make("walker")) files.push_back(std::move(f));
    return files;
}

// Seed corpus of fuzz_video_probe: tiny clips of the common containers
// (Matroska with sound, MP4, WebM and Ogg), encoded by the data writer's
// clip writer.
#include <cstdio>
#include <string>

#include "GameData_VideoClip.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_video_probe_seeds <folder>\n");
        return 2;
    }
    struct Seed {
        const char* file;
        const char* format;
        const char* encoder;
        bool audio;
    };
    const Seed seeds[] = {{"clip.mkv", "matroska", "mpeg4", true},
                          {"clip.mp4", "mp4", "libx264", false},
                          {"clip.webm", "webm", "libvpx-vp9", false},
                          {"clip.ogv", "ogg", "libtheora", false}};
    int written = 0;
    for (const Seed& s : seeds) {
        VideoClipShape shape;
        shape.format = s.format;
        shape.encoder = s.encoder;
        shape.audio = s.audio;
        shape.width = 32;
        shape.height = 16;
        shape.frames = 3;
        std::string error;
        if (GameData_WriteVideoClip(std::string(argv[1]) + "/" + s.file, shape, &error)) ++written;
        else std::fprintf(stderr, "%s: %s\n", s.file, error.c_str());
    }
    return written > 0 ? 0 : 1;
}

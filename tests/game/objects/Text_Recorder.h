// A stand-in for the text library's `lettering` for the tests that read the
// texts a window draws: lettering(text) gives a record whose chain methods
// (base_format, scale, align) keep their arguments in it, and draw(x, y)
// writes the text down with them.
#pragma once
#include <string>
#include <vector>

#include "script/Compiled_Api.h"

// One text as it was drawn.
struct DrawnText {
    std::string text;
    double colour, scale, h, v, x, y;
};

// The texts drawn since the recorder was put in place, in order.
std::vector<DrawnText>& RecordedTexts();

// Puts the stand-in in place of the global `lettering` while it lives.
class TextRecorder {
public:
    TextRecorder();
    ~TextRecorder();
    TextRecorder(const TextRecorder&) = delete;
    TextRecorder& operator=(const TextRecorder&) = delete;

private:
    ScriptVar m_saved;
};

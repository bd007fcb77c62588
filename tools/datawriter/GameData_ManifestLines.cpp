// Where a manifest key lies: json-c keeps no positions, so the text is
// walked once more, by a small scanner that knows only JSON's shape, and the
// line of the deepest value on the key's path is reported.
#include "GameData_Manifest.h"

#include <string>
#include <string_view>

namespace {

class LineScanner {
public:
    LineScanner(std::string_view text, std::string_view target) : m_text(text), m_target(target) {}

    int Run()
    {
        Value("", 0);
        return m_bestLine;
    }

private:
    void Blank()
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\n') ++m_line;
            else if (c != ' ' && c != '\t' && c != '\r') return;
            ++m_at;
        }
    }

    // The path is on the target's way when the target starts with it and
    // goes on with a separator (or ends there).
    void Note(const std::string& path)
    {
        if (path.size() <= m_bestLength && !path.empty()) return;
        if (m_target.substr(0, path.size()) != path) return;
        if (path.size() < m_target.size() && !path.empty() && m_target[path.size()] != '.' &&
            m_target[path.size()] != '[')
            return;
        m_bestLength = path.size();
        m_bestLine = m_line;
    }

    std::string String()
    {
        std::string out;
        ++m_at;  // the opening quote
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            if (m_text[m_at] == '\\' && m_at + 1 < m_text.size()) ++m_at;
            out += m_text[m_at++];
        }
        ++m_at;
        return out;
    }

    void Value(const std::string& path, int depth)
    {
        Blank();
        if (m_at >= m_text.size() || depth > 256) return;
        Note(path);
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            for (;;) {
                Blank();
                if (m_at >= m_text.size() || m_text[m_at] == '}') break;
                if (m_text[m_at] == ',') {
                    ++m_at;
                    continue;
                }
                if (m_text[m_at] != '"') return;  // not JSON: json-c said so already
                const std::string key = String();
                Blank();
                if (m_at < m_text.size() && m_text[m_at] == ':') ++m_at;
                Value(path.empty() ? key : path + "." + key, depth + 1);
            }
            ++m_at;
        } else if (c == '[') {
            ++m_at;
            for (size_t i = 0;; ++i) {
                Blank();
                if (m_at >= m_text.size() || m_text[m_at] == ']') break;
                if (m_text[m_at] == ',') {
                    ++m_at;
                    --i;
                    continue;
                }
                Value(path + "[" + std::to_string(i) + "]", depth + 1);
            }
            ++m_at;
        } else if (c == '"') {
            String();
        } else {
            while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '}' && m_text[m_at] != ']' &&
                   m_text[m_at] != '\n')
                ++m_at;
        }
    }

    std::string_view m_text;
    std::string_view m_target;
    size_t m_at = 0;
    int m_line = 1;
    size_t m_bestLength = 0;
    int m_bestLine = 0;
};

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

int GameData_ManifestLine(std::string_view text, std::string_view path)
{
    if (path.empty()) return 0;
    return LineScanner(text, path).Run();
}

std::string GameData_ManifestErrorPath(std::string_view message)
{
    // The first name followed by "[n]": the key of a list element, with
    // what follows it of the same path.
    for (size_t open = message.find('['); open != std::string_view::npos; open = message.find('[', open + 1)) {
        size_t start = open;
        while (start > 0 && IsNameChar(message[start - 1])) --start;
        if (start == open) continue;
        size_t end = open;
        while (end < message.size() && (IsNameChar(message[end]) || message[end] == '[' || message[end] == ']' ||
                                        message[end] == '.'))
            ++end;
        while (end > open && message[end - 1] == '.') --end;
        return std::string(message.substr(start, end - start));
    }
    return {};
}

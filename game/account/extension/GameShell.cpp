// The game's extension library: shell_execute starts a program beside the
// game without waiting for it. No shell is involved: the parameter text is
// split into words as the runner splits its own command line (blanks
// separate words outside double quotes; a backslash before a double quote
// or a backslash gives that character), and the words are handed to the
// program as its arguments, so a word with blanks or ";" stays one word.
// The started program is reaped by a thread of its own.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

extern char** environ;

#define GAMESHELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) < '!') ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (!quoted && static_cast<unsigned char>(c) < '!') break;
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else {
                word += c;
            }
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

// Starts `program` with the words of `parameters`; 0 when it started, -1
// when it could not be.
GAMESHELL_EXPORT double shell_execute(const char* program, const char* parameters)
{
    if (!program || !*program) return -1;
    std::vector<std::string> words = Words(parameters ? parameters : "");
    std::vector<char*> argv;
    std::string path = program;
    argv.push_back(path.data());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
}

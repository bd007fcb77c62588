// The assembler and the lister (see Bcasm.h).
#include "Bcasm.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "script/VM_Opcodes.h"

namespace {

// Turns assembler text into bytecode in a BcasmProgram and prints such a program back as a
// listing. Bcasm_Assemble feeds the text line by line to one Assembler, which appends
// little-endian words to the code and notes strings, variables and functions by offset, to be
// bound later. Branches and try blocks that name labels leave fixups behind, so Finish must run
// after the last line to fill them in. Input that a helper cannot accept raises Refused, which
// Bcasm_Assemble turns into a false result and a message with a line number. Bcasm_List walks
// finished code and finds names by the offset of the instruction being printed.
struct ScopeName {
    const char* name;
    int32_t scope;
};
// "stack" is absent because Variable handles it before searching here. A scope that matches no
// entry is parsed as a number.
constexpr ScopeName kScopes[] = {
    {"self", -1},        {"other", -2},       {"all", -3},     {"noone", -4},
    {"global", -5},      {"builtin", -6},     {"local", -7},   {"localself", -8},
    {"stackvalue", -9},  {"arraystyle", -10}, {"argscope", -13}, {"unset", -14},
    {"args", -15},       {"static", -16},
};

// The index is the 4-bit type code stored in the instruction word, so the order is part of the
// encoding: "i" is 2, "v" is 5, "e" is 15. Codes without a suffix hold null, which SuffixType has
// to step over before comparing.
constexpr const char* kSuffixNames[16] = {"d", "f", "i", "l", "b", "v", "s", "ds",
                                          "~", "u", nullptr, nullptr, nullptr, nullptr, nullptr, "e"};

// Carries the reason a line is refused from any depth of parsing up to Bcasm_Assemble, the one
// place that catches it. The text normally has no line number; Finish is the exception and adds
// its own.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Text that is empty or all blanks gives an empty string. The casts to unsigned char matter
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The line without its comment (a ';' outside a string).
std::string StripComment(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Skips the character after a backslash, so an escaped quote does not end the string. In
        // push.s "a\";b" ; note, only the last semicolon starts the comment.
        if (quoted && line[i] == '\\') ++i;
        else if (line[i] == '"') quoted = !quoted;
        else if (!quoted && line[i] == ';') return line.substr(0, i);
    }
    return line;
}

// Keeps empty parts and returns at least one part even for empty text: "a,,b" gives three, ""
// gives one. ParseMnemonic relies on this when it reads parts[0].
std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == by) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Parses a whole decimal, 0x hexadecimal or 0-prefixed octal number (base 0) and refuses it
// outside low..high, both ends included. The word in what names the value in the error message.
int64_t ParseInteger(const std::string& text, int64_t low, int64_t high, const char* what)
{
    const std::string t = Trim(text);
    if (t.empty()) throw Refused(std::string("missing ") + what);
    // strtoll does not clear errno itself. The ERANGE test is needed because an overflow returns
    // INT64_MAX, which would otherwise pass the range check of a push.l operand.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (*end || errno == ERANGE || v < low || v > high)
        throw Refused(std::string("bad ") + what + " \"" + t + "\"");
    return v;
}

// Takes whatever strtod takes, including exponents and "inf", as long as nothing is left over
// after the number.
double ParseReal(const std::string& text)
{
    const std::string t = Trim(text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end) throw Refused("bad number \"" + t + "\"");
    return v;
}

std::string ParseString(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') throw Refused("a string needs quotes");
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        char c = t[i];
        if (c == '\\') {
            // The escaped character must lie before the closing quote. In "a\" the backslash is at
            // index 2 of 4 characters, so the final quote would be taken as escaped and the string
            // left open.
            if (i + 2 >= t.size()) throw Refused("a string ends in a backslash");
            const char e = t[++i];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else if (c == '"') {
            throw Refused("a quote inside a string needs a backslash");
        }
        out.push_back(c);
    }
    return out;
}

// A name may not start with a digit. That is what lets a branch operand be told apart as a numeric
// offset or a label.
bool IsIdentifier(const std::string& s)
{
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Returns the 4-bit type code, or -1 for an unknown suffix, which ParseMnemonic must reject before
// the value is shifted into a word.
int32_t SuffixType(const std::string& suffix)
{
    for (int32_t t = 0; t < 16; ++t)
        if (kSuffixNames[t] && suffix == kSuffixNames[t]) return t;
    return -1;
}

struct Form {
    uint8_t opcode = 0;
    // In written order: types[0] goes to bits 16..19 and types[1] to bits 20..23. For conv.i.v
    // these are 2 and 5, so that byte of the word is 0x52.
    int32_t types[2] = {0, 0};
    int32_t breakKind = 0;
    bool named = false;  // a break kind given by its own mnemonic
};

// The opcodes a mnemonic names (two for "call").
std::vector<uint8_t> OpcodesNamed(const std::string& mnemonic)
{
    std::vector<uint8_t> found;
    for (int32_t i = 0; i < kVMOpcodeCount; ++i)
        if (mnemonic == kVMOpcodes[i].mnemonic) found.push_back(kVMOpcodes[i].opcode);
    return found;
}

// Leaves *kind untouched when it returns false, so a Form keeps its default break kind of 0.
bool BreakNamed(const std::string& mnemonic, int32_t* kind)
{
    if (mnemonic == "testnull") {
        *kind = VM_BREAK_TESTNULL;
        return true;
    }
    for (int32_t i = 0; i < kVMBreakKindCount; ++i)
        if (mnemonic == kVMBreakKinds[i].mnemonic) {
            *kind = kVMBreakKinds[i].kind;
            return true;
        }
    return false;
}

// Mnemonic and suffixes: the longest mnemonic whose form takes exactly the
// suffixes that follow it. wantOperand picks between the two "call"s.
Form ParseMnemonic(const std::string& token, bool callWithOperand)
{
    const std::vector<std::string> parts = Split(token, '.');
    // Tries all parts as the mnemonic first, then gives one more part at a time to the suffixes. A
    // mnemonic that itself contains a dot is therefore matched before its tail can be mistaken for
    // a type.
    for (size_t k = parts.size(); k >= 1; --k) {
        std::string mnemonic = parts[0];
        for (size_t i = 1; i < k; ++i) mnemonic += "." + parts[i];
        const size_t suffixCount = parts.size() - k;
        Form form;
        if (BreakNamed(mnemonic, &form.breakKind)) {
            if (suffixCount != 0) continue;
            form.opcode = VM_OP_BREAK;
            form.named = true;
            return form;
        }
        for (uint8_t opcode : OpcodesNamed(mnemonic)) {
            // Bit 0x40 of an opcode marks that operand data follows the word. Here it separates
            // the call that names a function from the one whose argument count sits in the
            // immediate.
            if (mnemonic == "call" && bool(opcode & 0x40) != callWithOperand) continue;
            if (size_t(VM_SuffixCount(opcode)) != suffixCount) continue;
            bool ok = true;
            // A suffix that is not a type only rules out this candidate; the search goes on with
            // other opcodes and shorter mnemonics.
            for (size_t s = 0; s < suffixCount; ++s) {
                form.types[s] = SuffixType(parts[k + s]);
                ok = ok && form.types[s] >= 0;
            }
            if (!ok) continue;
            form.opcode = opcode;
            return form;
        }
    }
    throw Refused("unknown instruction \"" + token + "\"");
}

class Assembler {
public:
    explicit Assembler(BcasmProgram* program) : m_program(program) {}

    // Handles one source line. The order of the tests matters: listing lines start with a bracket,
    // labels end in a colon, directives start with a dot, and what remains is taken as an
    // instruction.
    void Line(const std::string& raw)
    {
        const std::string line = Trim(StripComment(raw));
        // A line-map directive (" #line <file> <number>") is for the source
        // text's readers, not for the code.
        if (line.empty() || line.rfind("#line ", 0) == 0) return;
        if (line[0] == '[') return ListingLine(line);
        if (line.back() == ':' && IsIdentifier(line.substr(0, line.size() - 1))) {
            const std::string label = line.substr(0, line.size() - 1);
            // A label stands for the offset of the next byte to be emitted, so it takes no space
            // itself and several labels may share one offset. emplace does not overwrite, which is
            // how a repeated name is noticed.
            if (!m_labels.emplace(label, Offset()).second) throw Refused("label " + label + " given twice");
            return;
        }
        const size_t space = line.find_first_of(" \t");
        const std::string head = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
        if (head[0] == '.') return Directive(head, rest);
        Instruction(head, rest);
    }

    // Resolves label uses once the offsets of all labels are known, which is what allows forward
    // references. Branches get a relative distance, while try blocks get the absolute byte offset
    // of the label.
    void Finish()
    {
        for (const Fixup& f : m_fixups) {
            auto found = m_labels.find(f.label);
            // The line of the use is put in the message because the assembler's current line is by
            // now the last one of the text.
            if (found == m_labels.end())
                throw Refused("line " + std::to_string(f.line) + ": no label " + f.label);
            Branch(f.offset, found->second);
        }
        for (const Fixup& f : m_offsetFixups) {
            auto found = m_labels.find(f.label);
            if (found == m_labels.end())
                throw Refused("line " + std::to_string(f.line) + ": no label " + f.label);
            Patch(f.offset, uint32_t(found->second));
        }
    }

    // Set by the caller before each call to Line; fixups copy it so that a missing label can be
    // reported where it was used.
    int32_t m_lineNumber = 0;

private:
    struct Fixup {
        int32_t offset;
        std::string label;
        int32_t line;
    };

    // The byte offset where the next word will go. Read it before emitting, since U32 and U64 move
    // it.
    int32_t Offset() const { return int32_t(m_program->code.size()); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_program->code.push_back(uint8_t(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    // Overwrites four bytes that have already been emitted; it does not grow the code.
    void Patch(int32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_program->code[size_t(at) + i] = uint8_t(v >> (8 * i));
    }

    // Writes a branch distance, counted in words from the branch instruction itself, into the low
    // 23 bits of the word at that offset. The word must already be emitted.
    void Branch(int32_t at, int64_t target)
    {
        const int64_t distance = target - at;
        // The distance must be whole words and fit a signed 23-bit field, -4194304 to 4194303. The
        // remainder is nonzero for a misaligned backward branch too.
        if (distance % 4 != 0 || distance / 4 < -(1 << 22) || distance / 4 >= (1 << 22))
            throw Refused("branch at " + std::to_string(at) + " cannot reach " + std::to_string(target));
        const uint32_t word = VM_ReadU32(&m_program->code[size_t(at)]);
        // Keeps the top nine bits and replaces the rest. From offset 8 to 20 the distance is 12
        // bytes, stored as 3; from 20 back to 8 it is -3, stored as 0x7FFFFD.
        Patch(at, (word & 0xFF800000u) | (uint32_t(distance / 4) & 0x7FFFFFu));
    }

    // Directives emit no code. The first three set a value of the whole program, so a later one
    // replaces an earlier one, while .line adds an entry tied to the current offset.
    void Directive(const std::string& name, const std::string& value)
    {
        if (name == ".args")
            m_program->arguments = int32_t(ParseInteger(value, 0, 0x1FFF, "argument count"));
        else if (name == ".locals")
            m_program->locals = int32_t(ParseInteger(value, 0, 0xFFFF, "local count"));
        else if (name == ".flags")
            m_program->flags = int32_t(ParseInteger(value, 0, 7, "flags"));
        else if (name == ".line")
            m_program->lines.emplace_back(Offset(), int32_t(ParseInteger(value, 0, INT32_MAX, "line")));
        else
            throw Refused("unknown directive " + name);
    }

    // "[address] offset : bytes mnemonic.suffixes operand"
    void ListingLine(const std::string& line)
    {
        // The address and offset before the separator are not read: the bytes are appended at the
        // current end of the code, wherever the listing had them.
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos) throw Refused("a listing line needs \" : \"");
        const std::string tail = Trim(line.substr(colon + 3));
        const size_t space = tail.find_first_of(" \t");
        const std::string hex = tail.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(tail.substr(space));
        // Eight hex digits are the minimum because the instruction word is read from the first
        // four bytes below.
        if (hex.size() < 8 || hex.size() % 2 != 0) throw Refused("a listing line needs its bytes");
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = hex.substr(i, 2);
            const long v = std::strtol(pair.c_str(), &end, 16);
            if (*end) throw Refused("bad byte \"" + pair + "\"");
            bytes.push_back(uint8_t(v));
        }
        const uint32_t word = VM_ReadU32(bytes.data());
        const uint8_t opcode = uint8_t(VM_Opcode(word));
        // Rebuilds the name from the bytes and compares it with the written one, so an edit to
        // only one of the two is refused instead of silently ignored.
        std::string expected = VM_OpcodeName(opcode, word);
        const int32_t suffixes = VM_SuffixCount(opcode);
        if (suffixes >= 1) expected += VM_TypeSuffix(VM_FirstType(word));
        if (suffixes == 2) expected += VM_TypeSuffix(VM_SecondType(word));
        // A mnemonic of 10 columns or more runs into its operand ("restorearef-9").
        const bool named = rest.compare(0, expected.size(), expected) == 0 &&
                           (rest.size() == expected.size() ||
                            !(std::isalnum(static_cast<unsigned char>(rest[expected.size()])) ||
                              std::strchr("._~", rest[expected.size()])));
        if (!named)
            throw Refused("bytes " + hex + " are " + expected + ", not " + rest.substr(0, rest.find_first_of(" \t")));
        // The operand size follows from the first type, so a truncated instruction, or two run
        // together, does not match the length.
        const size_t length = size_t((opcode & 0x40) ? 4 + VM_OperandSize(VM_FirstType(word)) : 4);
        if (bytes.size() != length) throw Refused("bytes " + hex + " are not one whole instruction");
        // Operands are copied as they stand. No string, variable or function reference is
        // recorded, so names shown on a listing line are not bound again.
        m_program->code.insert(m_program->code.end(), bytes.begin(), bytes.end());
    }

    // "set.lt.i.i": the comparison by name goes into the form field.
    static int32_t ComparisonByName(std::string* token)
    {
        static const char* const kNames[16] = {"",    "lt",  "le",  "eq",  "ne",  "ge",  "gt",  "olt",
                                               "ogt", "ole", "oge", "in",  "oeq", "one", "seq", "sne"};
        if (token->rfind("set.", 0) != 0) return 0;
        const size_t dot = token->find('.', 4);
        const std::string name = token->substr(4, dot == std::string::npos ? std::string::npos : dot - 4);
        for (int32_t k = 1; k < 16; ++k)
            if (name == kNames[k]) {
                // Removes the dot and the name: "set.lt.i.i" becomes "set.i.i" and 1 is returned.
                // In a plain "set.i.i" the part after the dot is no comparison name, so the token
                // stays as it is and the result is 0.
                token->erase(3, name.size() + 1);
                return k;
            }
        return 0;
    }

    // Rewrites the shorthand spellings into their full form first, then looks up the opcode, then
    // emits according to the kind of operand. The special forms return early, so the order of the
    // tests below decides the encoding.
    void Instruction(const std::string& written, const std::string& writtenOperand)
    {
        std::string token = written;
        std::string operand = writtenOperand;
        int32_t formField = ComparisonByName(&token);
        // "#N": an operator's form field (bits 8..11).
        if (!operand.empty() && operand[0] == '#' && operand.find_first_of(".(") == std::string::npos) {
            formField = int32_t(ParseInteger(operand.substr(1), 0, 15, "form"));
            operand.clear();
        }
        if (token == "try" || token == "endtry") return TryBlock(token, operand);
        if (token == "callv") token = "call.v";
        if (token == "call" && operand.find('(') == std::string::npos) {
            // "call name argc"
            const std::string t = Trim(operand);
            const size_t space = t.find_last_of(" \t");
            if (space == std::string::npos) throw Refused("a call needs a name and an argument count");
            token = "call.i";
            // Splits at the last blank, so "call foo 1" goes on as "call.i" with operand "foo(1)"
            // and shares the path of the long spelling.
            operand = Trim(t.substr(0, space)) + "(" + Trim(t.substr(space)) + ")";
        }
        const bool callWithOperand = operand.find('(') != std::string::npos;
        const Form form = ParseMnemonic(token, callWithOperand);
        // Only opcodes below 0x20 accept a nonzero form field.
        if (formField != 0 && (form.opcode & 0xE0) != 0)
            throw Refused(token + " has no form field");
        const int32_t at = Offset();
        const uint8_t op = form.opcode;
        // For "set.lt.i.i" both types are 2 and the form field is 1, so the low 24 bits come out
        // as 0x220100.
        uint32_t word = uint32_t(op) << 24 | uint32_t(form.types[1]) << 20 | uint32_t(form.types[0]) << 16 |
                        uint32_t(formField) << 8;

        if (op == VM_OP_BREAK) {
            int32_t kind = form.breakKind;
            if (!form.named || !operand.empty()) {
                if (form.named) throw Refused(token + " takes no operand");
                kind = operand.empty() ? 0 : int32_t(ParseInteger(operand, -32768, 32767, "break kind"));
            }
            // Type 15: no operand follows the word.
            U32(0xFF0F0000u | (uint32_t(kind) & 0xFFFF));
            return;
        }
        if (op == VM_OP_POPENV && Trim(operand) == "break") {
            // The break-out form: 0xF0 in bits 16..23, no target.
            U32(uint32_t(op) << 24 | 0xF00000u);
            return;
        }
        if (VM_IsBranch(op)) {
            // The word is emitted with distance 0 before the target is looked at, because both
            // Branch and Finish patch a word that already exists.
            U32(uint32_t(op) << 24);
            const std::string target = Trim(operand);
            if (target.rfind("0x", 0) == 0 || target.rfind("-", 0) == 0 ||
                (!target.empty() && std::isdigit(static_cast<unsigned char>(target[0]))))
                Branch(at, ParseInteger(target, -(int64_t(1) << 32), int64_t(1) << 32, "branch target"));
            else if (IsIdentifier(target))
                m_fixups.push_back({at, target, m_lineNumber});
            else
                throw Refused("a branch needs a label");
            return;
        }
        if (op == VM_OP_PUSHI) {
            // The range covers signed and unsigned spellings of the same 16 bits, so -1 and 65535
            // both store 0xFFFF.
            U32(word | (uint32_t(ParseInteger(operand, -32768, 65535, "value")) & 0xFFFF));
            return;
        }
        const int32_t type = form.types[0];
        const bool hasOperand = (op & 0x40) != 0;
        // Covers instructions that are a single word. An operand given here goes into the low 16
        // bits, as in "dup.v 1"; without one the field stays 0.
        if (!hasOperand || VM_OperandSize(type) == 0) {
            // The immediate, when given; type 15 always reads it.
            if (!operand.empty() || (hasOperand && type == VM_TYPE_INT16))
                word |= uint32_t(ParseInteger(operand, -32768, 65535, "immediate")) & 0xFFFF;
            U32(word);
            return;
        }
        // These instructions name a variable. A plain push does so only with the variable type;
        // with other types it carries a constant and falls through to the switch.
        const bool variableForm = (op == VM_OP_POP) || op == VM_OP_PUSHLOC || op == VM_OP_PUSHGLB ||
                                  op == VM_OP_PUSHBLT || (op == VM_OP_PUSH && type == VM_TYPE_VARIABLE);
        if (variableForm) {
            if (VM_OperandSize(type) != 4) throw Refused(token + " needs a 4-byte operand type");
            Variable(word, operand, at);
            return;
        }
        switch (type) {
        case VM_TYPE_DOUBLE: {
            const double d = ParseReal(operand);
            // Copies the bit pattern without converting the value. U64 then emits the low half
            // first.
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            U32(word);
            U64(bits);
            return;
        }
        case VM_TYPE_FLOAT: {
            const float f = float(ParseReal(operand));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            U32(word);
            U32(bits);
            return;
        }
        case VM_TYPE_INT:
            if (op == VM_OP_CALL) return Call(word, operand, at);
            U32(word);
            // Accepts signed and unsigned spellings: -1 and 0xFFFFFFFF give the same word.
            U32(uint32_t(ParseInteger(operand, INT32_MIN, UINT32_MAX, "int")));
            return;
        case VM_TYPE_LONG:
            U32(word);
            U64(uint64_t(ParseInteger(operand, INT64_MIN, INT64_MAX, "long")));
            return;
        case VM_TYPE_BOOL: {
            const std::string t = Trim(operand);
            U32(word);
            U32(t == "true" ? 1u : t == "false" ? 0u : uint32_t(ParseInteger(t, INT32_MIN, UINT32_MAX, "bool")));
            return;
        }
        case VM_TYPE_STRING:
            // The reference is recorded before the words are emitted, so the operand word is at +
            // 4. Equal strings are not merged: each use gets its own entry, and its index is the
            // last position in the list.
            m_program->strings.push_back({at + 4, ParseString(operand)});
            U32(word);
            U32(uint32_t(m_program->strings.size() - 1));
            return;
        case VM_TYPE_DEBUGSTRING:
            U32(word);
            U32(uint32_t(ParseInteger(operand, 0, UINT32_MAX, "debugger string index")));
            return;
        default:
            // Variable-typed operands outside the variable form: a raw word.
            U32(word);
            U32(uint32_t(ParseInteger(operand, INT32_MIN, UINT32_MAX, "operand")));
            return;
        }
    }

    // "try catch[, finally]": the try hook with its two offsets (a label,
    // or "none"), its result dropped; "endtry": the unhook.
    void TryBlock(const std::string& token, const std::string& operand)
    {
        // Prebuilt words for call.i and popz.v, shared by both forms. Call adds the argument count
        // to the first.
        constexpr uint32_t kCallInt = uint32_t(VM_OP_CALL) << 24 | uint32_t(VM_TYPE_INT) << 16;
        constexpr uint32_t kPopValue = uint32_t(VM_OP_POPZ) << 24 | uint32_t(VM_TYPE_VARIABLE) << 16;
        if (token == "endtry") {
            if (!Trim(operand).empty()) throw Refused("endtry takes no operand");
            Call(kCallInt, "@@try_unhook@@(0)", Offset());
            U32(kPopValue);
            return;
        }
        // An empty operand still yields one part, an empty label, which the identifier test below
        // refuses.
        const std::vector<std::string> labels = Split(operand, ',');
        if (labels.empty() || labels.size() > 2) throw Refused("try needs a catch label and maybe a finally label");
        const std::string catchLabel = Trim(labels[0]);
        const std::string finallyLabel = labels.size() > 1 ? Trim(labels[1]) : "none";
        // Pushed last first: the finally offset, then the catch offset.
        for (const std::string& label : {finallyLabel, catchLabel}) {
            U32(uint32_t(VM_OP_PUSH) << 24 | uint32_t(VM_TYPE_INT) << 16);
            // "none" is tested before labels are considered, so a label with that name cannot be
            // used here. It stores -1 in place of an offset.
            if (label == "none") {
                U32(0xFFFFFFFFu);
            } else {
                if (!IsIdentifier(label)) throw Refused("try needs labels");
                // Offset() is now that of the operand word, after the push word; Finish overwrites
                // the 0 emitted next with the label's offset.
                m_offsetFixups.push_back({Offset(), label, m_lineNumber});
                U32(0);
            }
            U32(uint32_t(VM_OP_CONV) << 24 | uint32_t(VM_TYPE_VARIABLE) << 20 | uint32_t(VM_TYPE_INT) << 16);
        }
        Call(kCallInt, "@@try_hook@@(2)", Offset());
        U32(kPopValue);
    }

    // name(argument count); name "#N" or a number is the raw id N.
    void Call(uint32_t word, const std::string& operand, int32_t at)
    {
        const std::string t = Trim(operand);
        const size_t open = t.find('(');
        if (open == std::string::npos || t.back() != ')') throw Refused("a call needs name(argument count)");
        const std::string name = Trim(t.substr(0, open));
        const int64_t argc = ParseInteger(t.substr(open + 1, t.size() - open - 2), 0, 65535, "argument count");
        U32(word | uint32_t(argc));
        if (name.size() > 1 && name[0] == '#') {
            // A named function is recorded and gets id 0 until it is bound; an id written as "#N"
            // is stored directly and leaves no reference. The doubled @@ marks around a name are
            // accepted and kept as part of it.
            U32(uint32_t(ParseInteger(name.substr(1), INT32_MIN, UINT32_MAX, "function id")));
        } else if (IsIdentifier(name) || (name.size() > 4 && name.rfind("@@", 0) == 0 &&
                                          IsIdentifier(name.substr(2, name.size() - 4)) &&
                                          name.compare(name.size() - 2, 2, "@@") == 0)) {
            m_program->functions.push_back({at + 4, name});
            U32(0);
        } else {
            throw Refused("bad function name \"" + name + "\"");
        }
    }

    // [ref] scope.name[[]]
    void Variable(uint32_t word, const std::string& operand, int32_t at)
    {
        std::string t = Trim(operand);
        uint32_t bits = 0;
        if (t.rfind("ref ", 0) == 0) {
            bits |= 0x10000000u;
            t = Trim(t.substr(4));
        }
        // The top bit means that no array index is taken from the stack, so it is set when "[]" is
        // missing.
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, "[]") == 0) t.resize(t.size() - 2);
        else bits |= 0x80000000u;
        const size_t dot = t.find('.');
        if (dot == std::string::npos) throw Refused("a variable needs scope.name");
        const std::string scope = t.substr(0, dot);
        const std::string name = t.substr(dot + 1);
        int64_t immediate = 0;
        // With "stack" the scope bits stay 0 and flag 0x20000000 stays clear, which marks the
        // scope as coming from the stack.
        if (scope != "stack") {
            bits |= 0x20000000u;
            bool known = false;
            for (const ScopeName& s : kScopes)
                if (scope == s.name) {
                    immediate = s.scope;
                    known = true;
                }
            if (!known) {
                immediate = ParseInteger(scope, -32768, 100000 + 32767, "scope");
                // Instance ids are stored less 100000, with a flag to tell them from object
                // indexes: 100005 becomes immediate 5 with bit 0x40000000 set.
                if (immediate >= 100000) {
                    bits |= 0x40000000u;
                    immediate -= 100000;
                }
            }
        }
        U32(word | (uint32_t(immediate) & 0xFFFF));
        if (name.size() > 1 && name[0] == '#') {
            // The limit keeps a raw id inside the low 27 bits, clear of the flags above them.
            U32(bits | uint32_t(ParseInteger(name.substr(1), 0, 0x07FFFFFF, "variable id")));
        } else if (IsIdentifier(name)) {
            // Unlike strings and functions, the reference holds the offset of the instruction
            // word, not of the operand after it. ProgramNames depends on this difference.
            m_program->variables.push_back({at, name});
            U32(bits);
        } else {
            throw Refused("bad variable name \"" + name + "\"");
        }
    }

    // Not owned; it must outlive the assembler.
    BcasmProgram* m_program;
    std::map<std::string, int32_t> m_labels;
    std::vector<Fixup> m_offsetFixups;  // push.i operands that hold a label's offset
    std::vector<Fixup> m_fixups;
};

// Names by the offset of the instruction being listed.
class ProgramNames : public VMListNames {
public:
    explicit ProgramNames(const BcasmProgram& program) : m_program(program) {}
    int32_t at = 0;

    const char* Variable(int32_t id) const override
    {
        for (const BcasmRef& r : m_program.variables)
            if (r.offset == at) return r.name.c_str();
        (void)id;
        return nullptr;
    }
    const char* String(int32_t) const override
    {
        for (const BcasmRef& r : m_program.strings)
            if (r.offset == at + 4) return r.name.c_str();
        return nullptr;
    }
    const char* DebugString(int32_t) const override { return nullptr; }
    const char* Builtin(int32_t) const override
    {
        for (const BcasmRef& r : m_program.functions)
            if (r.offset == at + 4) return r.name.c_str();
        return nullptr;
    }

private:
    const BcasmProgram& m_program;
};

}  // namespace

// Clears *program first and writes *error only on failure. After a refusal *program still holds
// what was assembled up to that point.
bool Bcasm_Assemble(const std::string& text, BcasmProgram* program, std::string* error)
{
    *program = BcasmProgram{};
    Assembler assembler(program);
    try {
        int32_t position = 0;
        for (const std::string& line : Split(text, '\n')) {
            // Counts before the line is handled, so numbers in messages start at 1.
            ++assembler.m_lineNumber;
            const int32_t offset = int32_t(program->code.size());
            assembler.Line(line);
            // Only lines that made the code grow get a pair, so labels, directives and comments
            // add none. A try line adds one pair although it emits several instructions.
            if (int32_t(program->code.size()) > offset) program->debugPairs.emplace_back(offset, position);
            for (char c : line)
                if ((uint8_t(c) & 0xC0) != 0x80) ++position;
            ++position;
        }
        assembler.Finish();
    } catch (const Refused& e) {
        // Messages from Finish already start with "line N:", and a second prefix would name the
        // wrong line.
        const std::string what = e.what();
        *error = what.rfind("line ", 0) == 0 ? what : "line " + std::to_string(assembler.m_lineNumber) + ": " + what;
        return false;
    }
    return true;
}

// The formatter returns the offset of the next instruction, which drives the loop. Empty code
// gives an empty listing.
std::string Bcasm_List(const BcasmProgram& program)
{
    ProgramNames names(program);
    std::string listing, line;
    const int32_t size = int32_t(program.code.size());
    for (int32_t offset = 0; offset < size;) {
        names.at = offset;
        offset = VM_FormatInstruction(program.code.data(), size, offset, uint32_t(offset), names, &line);
        listing += line;
    }
    return listing;
}

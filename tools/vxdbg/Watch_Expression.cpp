// The debugger's expression front end (see Watch_Expression.h).
#include "Watch_Expression.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "Bcasm.h"

namespace {

// Compiles one typed expression to assembler text and packs the assembled result into a flat byte
// record. Compiler splits the text into tokens, then descends through one method per precedence
// level, appending to the assembly and, for each variable push, to a parallel list of kinds.
// WatchExpression_Pack assembles that text and joins the kinds to the assembler's variable
// references by position, so the two orders must agree. A syntax error travels as a Refused
// exception as far as WatchExpression_Compile, which turns it into false and a message.
struct Token {
    enum Kind { End, Number, String, Name, Symbol } kind = End;
    // For a String the decoded content without its quotes; for a Number the digits as typed.
    std::string text;
};

// Its message is shown to the user as it stands, so throw it with a readable sentence.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<Token> Tokens(const std::string& s)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        // The character tests of cctype are undefined for negative values, which a plain char may
        // hold.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            char* end = nullptr;
            // strtod takes the longest number it can, so "1e3" is one token. The test above
            // guarantees a digit, so the length is at least 1 and the loop moves on.
            std::strtod(s.c_str() + i, &end);
            const size_t length = size_t(end - (s.c_str() + i));
            out.push_back({Token::Number, s.substr(i, length)});
            i += length;
        } else if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back({Token::Name, s.substr(i, j - i)});
            i = j;
        } else if (c == '"') {
            std::string text;
            size_t j = i + 1;
            for (; j < s.size() && s[j] != '"'; ++j) {
                // Skipping to the escaped character keeps \" from ending the string. An unknown
                // escape stands for its own character: \q gives q.
                if (s[j] == '\\' && j + 1 < s.size()) {
                    const char e = s[++j];
                    text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                } else {
                    text.push_back(s[j]);
                }
            }
            if (j >= s.size()) throw Refused("a string has no closing quote");
            out.push_back({Token::String, text});
            i = j + 1;
        } else {
            // Two-character operators are tried first, otherwise "<=" would split into "<" and
            // "=". Near the end of the text compare looks at the one character left and does not
            // match.
            static const char* const kTwo[] = {"==", "!=", "<=", ">="};
            bool two = false;
            for (const char* t : kTwo)
                if (s.compare(i, 2, t) == 0) two = true;
            const std::string symbol = s.substr(i, two ? 2 : 1);
            // A single "=" or "!" is refused here.
            if (!two && std::strchr("+-*/%<>().,", symbol[0]) == nullptr)
                throw Refused("unexpected character '" + symbol + "'");
            out.push_back({Token::Symbol, symbol});
            i += symbol.size();
        }
    }
    // The parser steps past a token only after checking that it is of another kind, so it stops at
    // this one and Peek stays in range.
    out.push_back({Token::End, ""});
    return out;
}

// The bcasm text of a string operand.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Only the backslash is added here; the character itself follows through the last branch
        // below.
        if (c == '"' || c == '\\') out.push_back('\\');
        // A raw line break would cut the instruction in two, since the assembly has one
        // instruction per line.
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out.push_back(c);
    }
    return out + "\"";
}

// Recursive descent; every rule leaves one whole value on the stack.
class Compiler {
public:
    // Splitting the text may already throw Refused, so construction belongs inside the caller's
    // try block.
    explicit Compiler(const std::string& text) : m_tokens(Tokens(text)) {}

    // Meant to run once per object. Whatever remains after a complete expression is an error: "1
    // 2" is refused at "2".
    void Compile()
    {
        Comparison();
        if (Peek().kind != Token::End) throw Refused("unexpected '" + Peek().text + "'");
    }

    std::string assembly;
    // One entry per push.v line, in the order of the lines in the assembly.
    std::vector<int32_t> kinds;

private:
    const Token& Peek() const { return m_tokens[m_at]; }
    // Moves on only when it matches. The kind is checked as well, so the string "(" is not taken
    // for a parenthesis.
    bool Accept(const char* symbol)
    {
        if (Peek().kind != Token::Symbol || Peek().text != symbol) return false;
        ++m_at;
        return true;
    }
    void Expect(const char* symbol)
    {
        if (!Accept(symbol)) throw Refused(std::string("expected '") + symbol + "'");
    }
    void Emit(const std::string& line) { assembly += "    " + line + "\n"; }
    // All variable pushes go through here, which keeps the assembly and the kinds the same length.
    void Variable(const std::string& scope, const std::string& name, int32_t kind)
    {
        Emit("push.v " + scope + "." + name);
        kinds.push_back(kind);
    }

    // The loosest level, grouping from the left: a < b < c compares the bool of a < b with c.
    void Comparison()
    {
        Sum();
        static const std::map<std::string, std::string> kCompare = {{"==", "eq"}, {"!=", "ne"}, {"<", "lt"},
                                                                    {"<=", "le"}, {">", "gt"}, {">=", "ge"}};
        while (Peek().kind == Token::Symbol && kCompare.count(Peek().text)) {
            const std::string op = kCompare.at(Peek().text);
            ++m_at;
            Sum();
            Emit("set." + op + ".v.v");
            // The comparison leaves a bare bool; the conversion makes it a whole value again, as
            // the .v.v instructions expect.
            Emit("conv.b.v");
        }
    }
    // Emits each operator right after its right operand, so 8 - 3 - 2 is (8 - 3) - 2 = 3. In 1 + 2
    // * 3 the call to Product consumes 2 * 3 first, so the multiplication comes before the
    // addition.
    void Sum()
    {
        Product();
        for (;;) {
            if (Accept("+")) {
                Product();
                Emit("add.v.v");
            } else if (Accept("-")) {
                Product();
                Emit("sub.v.v");
            } else {
                return;
            }
        }
    }
    void Product()
    {
        Unary();
        for (;;) {
            const char* op = Accept("*") ? "mul.v.v" : Accept("/") ? "div.v.v" : Accept("%") ? "mod.v.v" : nullptr;
            if (!op) return;
            Unary();
            Emit(op);
        }
    }
    // Binds tighter than * and looser than a member access: -a.b * c is (0 - a.b) * c. The zero is
    // pushed before the operand because it is the left side of the subtraction.
    void Unary()
    {
        if (Accept("-")) {
            // 0 - a.
            Emit("push.d 0");
            Emit("conv.d.v");
            Unary();
            Emit("sub.v.v");
            return;
        }
        Postfix();
    }
    void Postfix()
    {
        Primary();
        while (Accept(".")) {
            if (Peek().kind != Token::Name) throw Refused("a member needs a name after '.'");
            // Reads the member from the value on top of the stack, so a.b.c becomes pushes of
            // self.a, stackvalue.b and stackvalue.c.
            Variable("stackvalue", m_tokens[m_at++].text, 0);
        }
    }
    void Primary()
    {
        const Token t = Peek();
        if (t.kind == Token::Number) {
            ++m_at;
            char number[64];
            // 17 significant digits bring a double back exactly; 1e3 is written as 1000.
            std::snprintf(number, sizeof number, "%.17g", std::strtod(t.text.c_str(), nullptr));
            Emit(std::string("push.d ") + number);
            Emit("conv.d.v");
        } else if (t.kind == Token::String) {
            ++m_at;
            Emit("push.s " + Quoted(t.text));
            Emit("conv.s.v");
        } else if (t.kind == Token::Name) {
            ++m_at;
            // Tested before the scopes, so any name followed by a parenthesis is a call.
            if (Accept("(")) {
                Call(t.text);
                return;
            }
            static const std::map<std::string, std::pair<const char*, int32_t>> kScopes = {
                {"self", {"self", 0}}, {"other", {"other", 0}}, {"global", {"global", 1}}, {"local", {"local", 2}}};
            const auto scope = kScopes.find(t.text);
            // A scope word counts only with a dot after it; a bare "global" reads self.global.
            // Further dots are left to Postfix.
            if (scope != kScopes.end() && Accept(".")) {
                if (Peek().kind != Token::Name) throw Refused("a member needs a name after '.'");
                Variable(scope->second.first, m_tokens[m_at++].text, scope->second.second);
                return;
            }
            Variable("self", t.text, 0);
        } else if (Accept("(")) {
            Comparison();
            Expect(")");
        } else {
            throw Refused(t.kind == Token::End ? "the expression ends too soon" : "unexpected '" + t.text + "'");
        }
    }
    // Arguments go on the stack last first, so that the first is on top.
    void Call(const std::string& name)
    {
        std::vector<std::pair<std::string, std::vector<int32_t>>> arguments;
        if (!Accept(")")) {
            do {
                std::string outer;
                std::vector<int32_t> outerKinds;
                // Each argument is compiled into empty buffers, with the text so far set aside in
                // locals, so nested calls do not mix.
                outer.swap(assembly);
                outerKinds.swap(kinds);
                Comparison();
                arguments.emplace_back(assembly, kinds);
                assembly.swap(outer);
                kinds.swap(outerKinds);
            } while (Accept(","));
            Expect(")");
        }
        // For f(a, b) this appends the code of b, then of a, then "call f 2". The kinds are
        // reversed along with the code to stay in the order of the pushes.
        for (size_t i = arguments.size(); i-- > 0;) {
            assembly += arguments[i].first;
            kinds.insert(kinds.end(), arguments[i].second.begin(), arguments[i].second.end());
        }
        Emit("call " + name + " " + std::to_string(arguments.size()));
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

// Low byte first on every host: 0x01020304 becomes 04 03 02 01.
void U32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// The length counts the closing zero, so "hp" is written as 3, h, p, 0.
void Text(std::vector<uint8_t>* out, const std::string& text)
{
    U32(out, uint32_t(text.size() + 1));
    out->insert(out->end(), text.begin(), text.end());
    out->push_back(0);
}

}  // namespace

// The outputs are assigned only after success; a refusal leaves them as they were and sets just
// the error.
bool WatchExpression_Compile(const std::string& expression, std::string* assembly, std::vector<int32_t>* kinds,
                             std::string* error)
{
    try {
        Compiler compiler(expression);
        compiler.Compile();
        *assembly = compiler.assembly;
        *kinds = compiler.kinds;
        return true;
    } catch (const Refused& refused) {
        *error = refused.what();
        return false;
    }
}

bool WatchExpression_Pack(const std::string& expression, bool condition, std::vector<uint8_t>* bytes,
                          std::string* error)
{
    std::string assembly;
    std::vector<int32_t> kinds;
    if (!WatchExpression_Compile(expression, &assembly, &kinds, error)) return false;
    BcasmProgram program;
    if (!Bcasm_Assemble(assembly, &program, error)) return false;
    // The kinds are matched to the references by index below, so the counts have to agree.
    if (program.variables.size() != kinds.size()) {
        *error = "the assembler's variables do not match the expression's";
        return false;
    }
    // Cleared only after all checks, so a failure leaves the caller's bytes unchanged.
    std::vector<uint8_t>& out = *bytes;
    out.clear();
    Text(&out, expression);
    U32(&out, uint32_t(program.code.size()));
    out.insert(out.end(), program.code.begin(), program.code.end());

    // Groups by name, in the order of first use.
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::pair<int32_t, int32_t>>> variables;
    for (size_t i = 0; i < program.variables.size(); ++i) {
        const BcasmRef& ref = program.variables[i];
        // The map sorts by name, so this list keeps the order of first use.
        if (!variables.count(ref.name)) names.push_back(ref.name);
        variables[ref.name].push_back({kinds[i], ref.offset});
    }
    U32(&out, uint32_t(names.size()));
    for (const std::string& name : names) {
        Text(&out, name);
        U32(&out, uint32_t(variables[name].size()));
        for (const auto& [kind, offset] : variables[name]) {
            U32(&out, uint32_t(kind));
            U32(&out, uint32_t(offset));
        }
    }
    names.clear();
    std::map<std::string, std::vector<int32_t>> functions;
    for (const BcasmRef& ref : program.functions) {
        if (!functions.count(ref.name)) names.push_back(ref.name);
        // With an offset of 12, a condition stores 8 and a watch 12.
        functions[ref.name].push_back(condition ? ref.offset - 4 : ref.offset);
    }
    U32(&out, uint32_t(names.size()));
    for (const std::string& name : names) {
        Text(&out, name);
        U32(&out, uint32_t(functions[name].size()));
        for (int32_t offset : functions[name]) U32(&out, uint32_t(offset));
    }
    U32(&out, uint32_t(program.strings.size()));
    for (const BcasmRef& ref : program.strings) Text(&out, ref.name);
    // The second list runs parallel to the texts above: entry i is the place in the code for
    // string i.
    U32(&out, uint32_t(program.strings.size()));
    for (const BcasmRef& ref : program.strings) U32(&out, uint32_t(ref.offset));
    return true;
}

// The operator table: which kinds each value operator combines, what kind
// the result takes, and the order of kinds in the three-way comparison.
//
// The rules are written as lists of rows (operator, left kinds, right kinds,
// action), first matching row wins, in the order a reader checks them; a
// compile-time pass expands them into a dense lookup by (operator, left
// slot, right slot), so the general path costs one table read and a switch.
//
// Operand order and errors: every conversion of an operand happens before
// the left operand is written, so when Error_Raise throws, the left operand
// is untouched; when it returns (errors suppressed), the action goes on with
// the value the conversion returned, as the rules state.
#include "script/RValue_Operators.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>
#include <type_traits>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/RefString.h"

double Math_Epsilon = 0.00001;

namespace {

// ---------------------------------------------------------------------------
// Kind slots: the 16 kinds by number, unset, and every other kind word.
constexpr int kSlotUnset = 16;
constexpr int kSlotOther = 17;
constexpr int kSlotCount = 18;

inline int KindSlot(uint32_t kindWord)
{
    uint32_t kind = kindWord & kValueKindMask;
    if (kind < 16) return int(kind);
    return kind == VALUE_UNSET ? kSlotUnset : kSlotOther;
}

// Sets of kinds, one bit per slot.
constexpr uint32_t Kinds(int slot) { return 1u << slot; }
constexpr uint32_t REAL = Kinds(VALUE_REAL);
constexpr uint32_t STRING = Kinds(VALUE_STRING);
constexpr uint32_t ARRAY = Kinds(VALUE_ARRAY);
constexpr uint32_t PTR = Kinds(VALUE_PTR);
constexpr uint32_t UNDEFINED = Kinds(VALUE_UNDEFINED);
constexpr uint32_t STRUCT = Kinds(VALUE_OBJECT);
constexpr uint32_t INT32 = Kinds(VALUE_INT32);
constexpr uint32_t INT64 = Kinds(VALUE_INT64);
constexpr uint32_t BOOL = Kinds(VALUE_BOOL);
constexpr uint32_t REF = Kinds(VALUE_REF);
constexpr uint32_t UNSET = Kinds(kSlotUnset);
constexpr uint32_t ANY = (1u << kSlotCount) - 1;
// The kinds that compare as numbers.
constexpr uint32_t NUMBER = REAL | BOOL | INT32 | INT64 | REF;

enum Action : uint8_t {
    ACT_NONE,  // not yet filled (the build checks that none is left)

    // Arithmetic, a op= b. number(b) is b's payload for a real, else
    // RValue_ToReal (b); for %, a zero or NaN number(b) is reported.
    ACT_TYPE_ERROR,      // "invalid type for ..."; a unchanged
    ACT_KEEP_KIND,       // a's payload op= number(b); a real or bool stays so
    ACT_TO_REAL,         // a := real, RValue_ToReal (a) op number(b)
    ACT_CONCAT,          // a := a's text followed by b's text
    ACT_ADD_TO_STRING,   // "unable to add a number to string"; a unchanged
    ACT_REPEAT,          // a := b's text repeated RValue_ToInt32 (a) times
    ACT_INT32,           // a := int32, a op RValue_ToInt32 (b), wrapping
    ACT_INT32_TO_INT64,  // a := int64, a widened op RValue_ToInt64 (b)
    ACT_INT32_TO_REAL,   // a := real, a widened op number(b)
    ACT_INT64,           // a := int64, a op RValue_ToInt64 (b), wrapping
    ACT_INT64_TO_REAL,   // a := real, a converted op number(b)

    // Comparison, a against b.
    CMP_UNSET,           // "Cannot compare unset variables"; 0
    CMP_REALS,           // double difference, epsilon; NaN: see CompareReals
    CMP_REAL_FLOAT,      // both as 32-bit floats, float difference, epsilon
    CMP_REAL_INT64,      // double difference, epsilon; NaN difference: 1
    CMP_BOOL_INT32,      // the bool truncated to int32
    CMP_BOOL_INT64,      // the bool truncated to int64
    CMP_INT32,           // int32 order
    CMP_INT64,           // int64 order, a 32-bit side sign-extended
    CMP_REFS,            // order of the whole payloads
    CMP_STRINGS,         // strcmp; a missing text equals only "" or missing
    CMP_NUMBER_STRING,   // the text parsed as the number's kind; unparsable: 1
    CMP_SAME_ARRAY,      // 0 for the same array, else 1
    CMP_ARRAY_MISUSE,    // ordered: "Illegal array use"; 1
    CMP_ARRAY_UNDEFINED, // 0 for a null array, else 1
    CMP_EQUAL,           // 0
    CMP_INCOMPARABLE,    // -2
    CMP_ADDRESS,         // 0 same pointer; 1 when a's address is lower; else -1
    CMP_OTHER,           // -1 when a is real, else 1
};

struct Rule {
    RValueOp op;
    uint32_t left;
    uint32_t right;
    Action action;
    bool eitherOrder = false;  // also matches with left and right swapped
};

constexpr RValueOp ADD = RVALUE_OP_ADD, SUB = RVALUE_OP_SUB, MUL = RVALUE_OP_MUL, DIV = RVALUE_OP_DIV,
                   MOD = RVALUE_OP_MOD, INC = RVALUE_OP_INC, DEC = RVALUE_OP_DEC, CMP = RVALUE_OP_COMPARE;
constexpr bool EITHER = true;

// clang-format off
constexpr Rule kRules[] = {
    // a += b
    {ADD, REAL | BOOL, ANY,     ACT_KEEP_KIND},
    {ADD, STRING,      STRING,  ACT_CONCAT},
    {ADD, STRING,      ANY,     ACT_ADD_TO_STRING},
    {ADD, INT32,       REAL,    ACT_INT32_TO_REAL},
    {ADD, INT32,       INT64,   ACT_INT32_TO_INT64},
    {ADD, INT32,       ANY,     ACT_INT32},
    {ADD, INT64,       REAL,    ACT_INT64_TO_REAL},
    {ADD, INT64,       ANY,     ACT_INT64},
    {ADD, ANY,         ANY,     ACT_TYPE_ERROR},

    // a -= b
    {SUB, REAL | BOOL, ANY,     ACT_KEEP_KIND},
    {SUB, STRING,      ANY,     ACT_TO_REAL},
    {SUB, INT32,       REAL,    ACT_INT32_TO_REAL},
    {SUB, INT32,       INT64,   ACT_INT32_TO_INT64},
    {SUB, INT32,       ANY,     ACT_INT32},
    {SUB, INT64,       REAL,    ACT_INT64_TO_REAL},
    {SUB, INT64,       ANY,     ACT_INT64},
    {SUB, ANY,         ANY,     ACT_TYPE_ERROR},

    // a *= b: a number times a string repeats the string
    {MUL, REAL | INT32 | INT64 | BOOL, STRING, ACT_REPEAT},
    {MUL, REAL | BOOL, ANY,     ACT_KEEP_KIND},
    {MUL, INT32,       INT32,   ACT_INT32},
    {MUL, INT32,       INT64,   ACT_INT32_TO_INT64},
    {MUL, INT32,       ANY,     ACT_INT32_TO_REAL},
    {MUL, INT64,       INT32 | INT64, ACT_INT64},
    {MUL, INT64,       ANY,     ACT_INT64_TO_REAL},
    {MUL, ANY,         ANY,     ACT_TYPE_ERROR},

    // a /= b
    {DIV, REAL | BOOL, PTR,     ACT_TYPE_ERROR},
    {DIV, REAL | BOOL, ANY,     ACT_KEEP_KIND},
    {DIV, STRING,      ANY,     ACT_TO_REAL},
    {DIV, INT32,       INT32,   ACT_INT32},
    {DIV, INT32,       INT64,   ACT_INT32_TO_INT64},
    {DIV, INT32,       ANY,     ACT_INT32_TO_REAL},
    {DIV, INT64,       PTR,     ACT_TYPE_ERROR},
    {DIV, INT64,       INT32 | INT64, ACT_INT64},
    {DIV, INT64,       ANY,     ACT_INT64_TO_REAL},
    {DIV, ANY,         ANY,     ACT_TYPE_ERROR},

    // a %= b
    {MOD, REAL | BOOL, PTR,     ACT_TYPE_ERROR},
    {MOD, REAL | BOOL, ANY,     ACT_KEEP_KIND},
    {MOD, STRING,      ANY,     ACT_TO_REAL},
    {MOD, INT32,       PTR,     ACT_TYPE_ERROR},
    {MOD, INT32,       INT32,   ACT_INT32},
    {MOD, INT32,       INT64,   ACT_INT32_TO_INT64},
    {MOD, INT32,       ANY,     ACT_INT32_TO_REAL},
    {MOD, INT64,       PTR,     ACT_TYPE_ERROR},
    {MOD, INT64,       INT32 | INT64, ACT_INT64},
    {MOD, INT64,       ANY,     ACT_INT64_TO_REAL},
    {MOD, ANY,         ANY,     ACT_TYPE_ERROR},

    // ++a and --a (the right operand is the number 1): a bool becomes a real
    // under ++ but stays a bool under --
    {INC, REAL,        ANY,     ACT_KEEP_KIND},
    {INC, BOOL | STRING, ANY,   ACT_TO_REAL},
    {INC, INT32,       ANY,     ACT_INT32},
    {INC, INT64,       ANY,     ACT_INT64},
    {INC, ANY,         ANY,     ACT_TYPE_ERROR},
    {DEC, REAL | BOOL, ANY,     ACT_KEEP_KIND},
    {DEC, STRING,      ANY,     ACT_TO_REAL},
    {DEC, INT32,       ANY,     ACT_INT32},
    {DEC, INT64,       ANY,     ACT_INT64},
    {DEC, ANY,         ANY,     ACT_TYPE_ERROR},

    // Three-way comparison; unset against a string, ptr or undefined falls
    // to the last row.
    {CMP, UNSET,       UNSET | NUMBER | ARRAY | STRUCT, CMP_UNSET, EITHER},
    {CMP, REAL | BOOL, REAL | BOOL,   CMP_REALS},
    {CMP, REAL,        INT32 | REF,   CMP_REAL_FLOAT, EITHER},
    {CMP, REAL,        INT64,         CMP_REAL_INT64, EITHER},
    {CMP, BOOL,        INT32 | REF,   CMP_BOOL_INT32, EITHER},
    {CMP, BOOL,        INT64,         CMP_BOOL_INT64, EITHER},
    {CMP, INT32,       INT32,         CMP_INT32},
    {CMP, INT32 | REF | INT64, INT64, CMP_INT64, EITHER},
    {CMP, REF,         REF,           CMP_REFS},
    {CMP, STRING,      STRING,        CMP_STRINGS},
    {CMP, NUMBER,      STRING,        CMP_NUMBER_STRING, EITHER},
    {CMP, ARRAY,       ARRAY,         CMP_SAME_ARRAY},
    {CMP, ARRAY,       NUMBER | STRUCT, CMP_ARRAY_MISUSE, EITHER},
    {CMP, ARRAY,       UNDEFINED,     CMP_ARRAY_UNDEFINED, EITHER},
    {CMP, UNDEFINED,   UNDEFINED,     CMP_EQUAL},
    {CMP, UNDEFINED,   NUMBER | STRUCT, CMP_INCOMPARABLE, EITHER},
    {CMP, PTR,         PTR,           CMP_ADDRESS},
    {CMP, STRUCT,      STRUCT,        CMP_ADDRESS},
    {CMP, ANY,         ANY,           CMP_OTHER},
};
// clang-format on

using OperatorTable = std::array<std::array<std::array<Action, kSlotCount>, kSlotCount>, RVALUE_OP_COUNT>;

constexpr OperatorTable BuildOperatorTable()
{
    OperatorTable table{};
    for (const Rule& rule : kRules) {
        for (int l = 0; l < kSlotCount; ++l) {
            for (int r = 0; r < kSlotCount; ++r) {
                bool match = ((rule.left >> l) & 1) && ((rule.right >> r) & 1);
                bool swapped = rule.eitherOrder && ((rule.right >> l) & 1) && ((rule.left >> r) & 1);
                Action& cell = table[rule.op][l][r];
                if ((match || swapped) && cell == ACT_NONE) cell = rule.action;
            }
        }
    }
    return table;
}

constexpr OperatorTable kOperatorTable = BuildOperatorTable();

constexpr bool EveryCellFilled()
{
    for (const auto& op : kOperatorTable)
        for (const auto& row : op)
            for (Action a : row)
                if (a == ACT_NONE) return false;
    return true;
}
static_assert(EveryCellFilled(), "every operator needs a last row for any pair of kinds");

inline Action Lookup(RValueOp op, const RValue* a, const RValue* b)
{
    return kOperatorTable[op][KindSlot(a->kind)][KindSlot(b->kind)];
}

// ---------------------------------------------------------------------------
// Arithmetic.

const char* OperatorText(RValueOp op)
{
    static constexpr const char* kTexts[] = {"+=", "-=", "*=", "/=", "%=", "++", "--", "compare"};
    return kTexts[op];
}

// number(b), with the % divisor check: the report comes first, then (when it
// returns) fmod by the 0 or NaN gives NaN.
double RightNumber(RValueOp op, const RValue* b)
{
    double y = b->AsReal();
    if (op == RVALUE_OP_MOD && (y == 0 || y != y)) Error_Raise("unable to mod by 0");
    return y;
}

double RealArithmetic(RValueOp op, double x, double y)
{
    switch (op) {
    case RVALUE_OP_ADD:
    case RVALUE_OP_INC: return x + y;
    case RVALUE_OP_SUB:
    case RVALUE_OP_DEC: return x - y;
    case RVALUE_OP_MUL: return x * y;
    case RVALUE_OP_DIV: return x / y;
    case RVALUE_OP_MOD: return std::fmod(x, y);
    default: return x;
    }
}

// Integer arithmetic wraps (done in the unsigned type). A division or
// remainder by zero is reported and not performed: false, *out untouched.
// The one quotient that does not fit, MIN / -1, wraps to MIN (and MIN % -1
// is 0) instead of trapping.
template <class T>
bool IntArithmetic(RValueOp op, T x, T y, T* out)
{
    using U = std::make_unsigned_t<T>;
    switch (op) {
    case RVALUE_OP_ADD:
    case RVALUE_OP_INC: *out = T(U(x) + U(y)); return true;
    case RVALUE_OP_SUB:
    case RVALUE_OP_DEC: *out = T(U(x) - U(y)); return true;
    case RVALUE_OP_MUL: *out = T(U(x) * U(y)); return true;
    case RVALUE_OP_DIV:
        if (y == 0) {
            Error_Raise("divide by zero");
            return false;
        }
        *out = y == -1 ? T(U(0) - U(x)) : T(x / y);
        return true;
    case RVALUE_OP_MOD:
        if (y == 0) {
            Error_Raise("unable to mod by 0");
            return false;
        }
        *out = y == -1 ? T(0) : T(x % y);
        return true;
    default: return false;
    }
}

// dest := a's text followed by b's text (a and b strings; dest may be
// either). A missing text adds nothing; two missing texts give a string with
// a missing text. False, with dest untouched, when the result is refused.
bool ConcatStrings(RValue* dest, const RValue* a, const RValue* b)
{
    const char* ta = RValue_StringText(a);
    const char* tb = RValue_StringText(b);
    if (!ta && !tb) {
        RValue_SetString(dest, nullptr);
        return true;
    }
    uint64_t la = RValue_StringLength(a);
    uint64_t lb = RValue_StringLength(b);
    uint64_t total = la + lb;
    if (total > kStringResultMaxBytes) {
        Error_Raise("string too long (%llu bytes)", (unsigned long long)total);
        return false;
    }
    // Joined before dest is released, since dest may hold one of the texts.
    char small[256];
    char* joined = total < sizeof small ? small : static_cast<char*>(MemAlloc(total + 1));
    if (!joined) return false;
    if (la) std::memcpy(joined, ta, la);
    if (lb) std::memcpy(joined + la, tb, lb);
    joined[total] = '\0';
    RValue_SetStringLength(dest, joined, uint32_t(total));
    if (joined != small) MemoryManager::Free(joined);
    return true;
}

// A value whose references are released when the scope ends, also when an
// error unwinds through it.
struct HeldValue {
    RValue value = RValue_Undefined();
    bool held = true;
    ~HeldValue()
    {
        if (held) RValue_ReleaseRefs(&value);
    }
    // Moves the value into *dest (released first) without counting.
    void MoveTo(RValue* dest)
    {
        held = false;
        RValue_ReleaseRefs(dest);
        *dest = value;
    }
};

struct HeldText {
    TextBuffer buffer;
    ~HeldText() { TextBuffer_Free(&buffer); }
};

// ---------------------------------------------------------------------------
// Comparison.

inline int32_t Sign(bool greater, bool less) { return greater ? 1 : (less ? -1 : 0); }

template <class T>
inline int32_t Order(T x, T y)
{
    return Sign(x > y, x < y);
}

// The int32 that a number-kind value compares with: an int32 or the
// instance id of a ref.
inline int32_t Int32Of(const RValue* v) { return v->v32; }
inline int64_t Int64Of(const RValue* v) { return v->Kind() == VALUE_INT64 ? v->v64 : int64_t(v->v32); }
inline double DoubleOf(const RValue* v) { return v->Kind() == VALUE_INT64 ? double(v->v64) : v->val; }
inline float FloatOf(const RValue* v)
{
    // A double beyond the float range becomes an infinity (IEEE rounding).
    return v->Kind() == VALUE_REAL ? float(v->val) : float(Int32Of(v));
}
static_assert(std::numeric_limits<float>::is_iec559);

inline int32_t EpsilonSign(double t, double epsilon)
{
    if (std::fabs(t) <= epsilon) return 0;
    return t < 0 ? -1 : 1;
}

// The text as an integer: base 2 after "0b", else base 10 (leading blanks
// and a sign accepted); false when no digit was used.
bool ParseInteger(const char* text, int64_t* out)
{
    const char* start = text;
    int base = 10;
    if (text[0] == '0' && text[1] == 'b') {
        start = text + 2;
        base = 2;
    }
    char* end = nullptr;
    long long parsed = std::strtoll(start, &end, base);
    if (end == start) return false;
    *out = parsed;
    return true;
}

// The Boolean value of a text: a number above 0.5, or "true" / "false" in
// any letter case.
bool ParseBool(const char* text, int32_t* out)
{
    double d;
    if (RValue_ParseNumber(text, &d)) {
        *out = d > 0.5 ? 1 : 0;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = 1;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = 0;
        return true;
    }
    return false;
}

// A number kind against a string, either order: the text is read as the
// number's kind and the difference is taken a minus b as usual.
int32_t CompareNumberWithString(const RValue* a, const RValue* b, double epsilon, bool ordered)
{
    bool stringLeft = a->Kind() == VALUE_STRING;
    const RValue* number = stringLeft ? b : a;
    const char* text = RValue_StringText(stringLeft ? a : b);
    if (!text) text = "";

    switch (number->Kind()) {
    case VALUE_REAL: {
        double parsed;
        if (!RValue_ParseNumber(text, &parsed)) {
            if (ordered) Error_Raise("unable to convert string \"%s\" to float", text);
            return 1;
        }
        double x = stringLeft ? parsed : number->val;
        double y = stringLeft ? number->val : parsed;
        double t = x - y;
        if (t != t && std::isinf(x) && std::isinf(y)) return 0;
        return EpsilonSign(t, epsilon);  // another NaN difference: 1
    }
    case VALUE_BOOL: {
        int32_t parsed;
        if (!ParseBool(text, &parsed)) {
            if (ordered) Error_Raise("unable to convert string \"%s\" to bool", text);
            return 1;
        }
        int32_t truncated = Real_ToInt32(number->val, INT32_MIN);
        return stringLeft ? Order(parsed, truncated) : Order(truncated, parsed);
    }
    default: {  // int32, ref, int64
        int64_t parsed;
        if (!ParseInteger(text, &parsed)) {
            if (ordered) Error_Raise("unable to convert string \"%s\" to int64", text);
            return 1;
        }
        if (number->Kind() == VALUE_INT64) {
            return stringLeft ? Order(parsed, number->v64) : Order(number->v64, parsed);
        }
        // An int32 or ref compares in 32 bits: the parsed text is cut to its
        // low 32 bits.
        int32_t low = int32_t(parsed);
        return stringLeft ? Order(low, Int32Of(number)) : Order(Int32Of(number), low);
    }
    }
}

int32_t CompareStrings(const RValue* a, const RValue* b)
{
    const char* ta = RValue_StringText(a);
    const char* tb = RValue_StringText(b);
    if (ta && tb) {
        int c = std::strcmp(ta, tb);
        return Sign(c > 0, c < 0);
    }
    const char* present = ta ? ta : tb;
    return (!present || present[0] == '\0') ? 0 : 1;
}

}  // namespace

// ---------------------------------------------------------------------------

void RValue_ApplyOperator(RValueOp op, RValue* a, const RValue* b)
{
    // ++ and -- apply the number 1; their type error names a twice.
    static constexpr RValue kOne = rvalue_detail::MakeReal(1.0);
    const RValue* right = b;
    if (op == RVALUE_OP_INC || op == RVALUE_OP_DEC) {
        right = &kOne;
        b = a;
    }

    switch (Lookup(op, a, right)) {
    case ACT_KEEP_KIND: {
        double y = RightNumber(op, right);
        a->val = RealArithmetic(op, a->val, y);
        return;
    }
    case ACT_TO_REAL: {
        double x = RValue_ToReal(a);
        double y = RightNumber(op, right);
        a->AssignReal(RealArithmetic(op, x, y));
        return;
    }
    case ACT_CONCAT: ConcatStrings(a, a, right); return;
    case ACT_ADD_TO_STRING: Error_Raise("unable to add a number to string"); return;
    case ACT_REPEAT: RValue_RepeatString(a, right, RValue_ToInt32(a)); return;
    case ACT_INT32: {
        int32_t y = RValue_ToInt32(right);
        int32_t result;
        if (IntArithmetic(op, a->v32, y, &result)) a->v32 = result;
        return;
    }
    case ACT_INT32_TO_INT64: {
        int64_t y = RValue_ToInt64(right);
        int64_t result;
        if (IntArithmetic(op, int64_t(a->v32), y, &result)) a->AssignInt64(result);
        return;
    }
    case ACT_INT32_TO_REAL: {
        double y = RightNumber(op, right);
        a->AssignReal(RealArithmetic(op, double(a->v32), y));
        return;
    }
    case ACT_INT64: {
        int64_t y = RValue_ToInt64(right);
        int64_t result;
        if (IntArithmetic(op, a->v64, y, &result)) a->v64 = result;
        return;
    }
    case ACT_INT64_TO_REAL: {
        double y = RightNumber(op, right);
        a->AssignReal(RealArithmetic(op, double(a->v64), y));
        return;
    }
    default: RValue_ReportBinaryOpError(OperatorText(op), a, b); return;
    }
}

void RValue_ApplyBinary(RValueOp op, RValue* r, const RValue* a, const RValue* b)
{
    if (op == RVALUE_OP_ADD && a->Kind() == VALUE_STRING && b->Kind() == VALUE_STRING) {
        // Joined straight into r: a counted copy of a would only be dropped
        // again, and each final drop of a string count takes the allocator
        // lock.
        uint32_t flags = a->flags;
        if (ConcatStrings(r, a, b)) r->flags = flags;
        else RValue_Assign(r, a);  // refused: r holds a, as the compound rule leaves it
        return;
    }
    // Working on a counted copy lets r be a or b, and leaves r as it was
    // when an error unwinds.
    HeldValue t;
    RValue_CopyInit(&t.value, a);
    RValue_ApplyOperator(op, &t.value, b);
    t.MoveTo(r);
}

void RValue_PostIncrement(RValue* r, RValue* a)
{
    HeldValue old;
    RValue_CopyInit(&old.value, a);
    RValue_Increment(a);
    old.MoveTo(r);
}

void RValue_RepeatString(RValue* a, const RValue* text, int32_t n)
{
    const char* source = RValue_StringText(text);
    uint64_t length = RValue_StringLength(text);
    if (n <= 0 || !source || length == 0) {
        RValue_SetStringLength(a, "", 0);
        return;
    }
    // Checked before anything is allocated: n and length are below 2^32,
    // so the product cannot overflow 64 bits.
    uint64_t total = length * uint64_t(n);
    if (total > kStringResultMaxBytes) {
        Error_Raise("string too long (%llu bytes)", (unsigned long long)total);
        return;
    }
    char* repeated = static_cast<char*>(MemAlloc(total + 1));
    if (!repeated) return;
    for (uint64_t at = 0; at < total; at += length) std::memcpy(repeated + at, source, length);
    repeated[total] = '\0';
    RValue_SetStringLength(a, repeated, uint32_t(total));
    MemoryManager::Free(repeated);
}

void RValue_ReportBinaryOpError(const char* op, const RValue* a, const RValue* b)
{
    HeldText left, right;
    RValue_ToString(a, &left.buffer);
    RValue_ToString(b, &right.buffer);
    Error_Raise("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left.buffer.Text(), int(a->Kind()),
                right.buffer.Text(), int(b->Kind()));
}

int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool ordered)
{
    switch (Lookup(RVALUE_OP_COMPARE, a, b)) {
    case CMP_UNSET: Error_Raise("Cannot compare unset variables"); return 0;
    case CMP_REALS: return rvalue_detail::CompareReals(a->val, b->val, epsilon);
    case CMP_REAL_FLOAT: {
        float t = FloatOf(a) - FloatOf(b);
        return EpsilonSign(t, epsilon);
    }
    case CMP_REAL_INT64: return EpsilonSign(DoubleOf(a) - DoubleOf(b), epsilon);
    case CMP_BOOL_INT32: {
        int32_t x = a->Kind() == VALUE_BOOL ? Real_ToInt32(a->val, INT32_MIN) : Int32Of(a);
        int32_t y = b->Kind() == VALUE_BOOL ? Real_ToInt32(b->val, INT32_MIN) : Int32Of(b);
        return Order(x, y);
    }
    case CMP_BOOL_INT64: {
        int64_t x = a->Kind() == VALUE_BOOL ? Real_ToInt64(a->val, INT64_MIN) : a->v64;
        int64_t y = b->Kind() == VALUE_BOOL ? Real_ToInt64(b->val, INT64_MIN) : b->v64;
        return Order(x, y);
    }
    case CMP_INT32: return Order(a->v32, b->v32);
    case CMP_INT64: return Order(Int64Of(a), Int64Of(b));
    case CMP_REFS: return Order(a->v64, b->v64);
    case CMP_STRINGS: return CompareStrings(a, b);
    case CMP_NUMBER_STRING: return CompareNumberWithString(a, b, epsilon, ordered);
    case CMP_SAME_ARRAY: return (a->arr && a->arr == b->arr) ? 0 : 1;
    case CMP_ARRAY_MISUSE:
        if (ordered) Error_Raise("Illegal array use");
        return 1;
    case CMP_ARRAY_UNDEFINED: return (a->Kind() == VALUE_ARRAY ? a->arr : b->arr) ? 1 : 0;
    case CMP_EQUAL: return 0;
    case CMP_INCOMPARABLE: return -2;
    case CMP_ADDRESS: {
        auto x = reinterpret_cast<uintptr_t>(a->ptr);
        auto y = reinterpret_cast<uintptr_t>(b->ptr);
        if (x == y) return 0;
        return x < y ? 1 : -1;
    }
    default: return a->Kind() == VALUE_REAL ? -1 : 1;
    }
}

// The generated call routines of DLL_TypedCall.h.
#include "extension/DLL_TypedCall.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace {

template <bool TextResult>
using ResultType = std::conditional_t<TextResult, const char*, double>;

// Argument I of a mixed call: its text when bit I of the mask is set.
template <uint32_t Mask, size_t I>
using MixedType = std::conditional_t<((Mask >> I) & 1u) != 0, const char*, double>;

// The untaken branch is discarded at compile time; otherwise returning a double as a const char*
// would not compile.
template <uint32_t Mask, size_t I>
MixedType<Mask, I> Pick(const NativeArgument& argument)
{
    if constexpr (((Mask >> I) & 1u) != 0)
        return argument.text;
    else
        return argument.real;
}

template <bool TextResult>
void Store(NativeResult* out, ResultType<TextResult> value)
{
    if constexpr (TextResult)
        out->text = value;
    else
        out->real = value;
}

// Expands one index pack twice, into parameter types and into arguments, so both always agree.
// Mask 2 with two arguments calls a function of type (double, const char*).
template <bool TextResult, uint32_t Mask, size_t... I>
void CallMixed(void* address, const NativeArgument* args, NativeResult* out,
               std::index_sequence<I...>)
{
    using Function = ResultType<TextResult> (*)(MixedType<Mask, I>...);
    Store<TextResult>(out, reinterpret_cast<Function>(address)(Pick<Mask, I>(args[I])...));
}

// Hides the types behind the common NativeCall signature, so that routines of different types fit
// in one table.
template <bool TextResult, size_t Count, uint32_t Mask>
void MixedEntry(void* address, const NativeArgument* args, NativeResult* out)
{
    CallMixed<TextResult, Mask>(address, args, out, std::make_index_sequence<Count>{});
}

// The 2^Count routines of one argument count, indexed by mask.
template <bool TextResult, size_t Count, uint32_t... Masks>
constexpr std::array<NativeCall, sizeof...(Masks)> MixedRow(std::integer_sequence<uint32_t, Masks...>)
{
    return {MixedEntry<TextResult, Count, Masks>...};
}

// Masks run from 0 to 2^Count - 1, so three arguments make 8 routines, and a mask is directly its
// routine's index.
template <bool TextResult, size_t Count>
constexpr auto kMixedRow = MixedRow<TextResult, Count>(std::make_integer_sequence<uint32_t, 1u << Count>{});

// Ignores its index: expanding Real<I>... over a pack yields as many double parameters as the pack
// has entries.
template <size_t I>
using Real = double;

template <bool TextResult, size_t... I>
void CallReals(void* address, const NativeArgument* args, NativeResult* out, std::index_sequence<I...>)
{
    using Function = ResultType<TextResult> (*)(Real<I>...);
    Store<TextResult>(out, reinterpret_cast<Function>(address)(args[I].real...));
}

template <bool TextResult, size_t Count>
void RealsEntry(void* address, const NativeArgument* args, NativeResult* out)
{
    CallReals<TextResult>(address, args, out, std::make_index_sequence<Count>{});
}

// Index: count - 5.
template <bool TextResult, size_t... Offsets>
constexpr std::array<NativeCall, sizeof...(Offsets)> RealsTable(std::index_sequence<Offsets...>)
{
    return {RealsEntry<TextResult, Offsets + 5>...};
}

// Twelve entries cover 5 to 16 arguments.
template <bool TextResult>
constexpr auto kRealsTable = RealsTable<TextResult>(std::make_index_sequence<12>{});

// Each case keeps only the mask bits its count has, so stray higher bits cannot index past the
// row: two arguments with mask 6 use entry 2.
template <bool TextResult>
NativeCall Mixed(int count, uint32_t mask)
{
    switch (count) {
    case 0: return kMixedRow<TextResult, 0>[0];
    case 1: return kMixedRow<TextResult, 1>[mask & 0x1u];
    case 2: return kMixedRow<TextResult, 2>[mask & 0x3u];
    case 3: return kMixedRow<TextResult, 3>[mask & 0x7u];
    case 4: return kMixedRow<TextResult, 4>[mask & 0xFu];
    default: return nullptr;
    }
}

}  // namespace

NativeCall DLL_MixedCall(int count, uint32_t textMask, bool textResult)
{
    return textResult ? Mixed<true>(count, textMask) : Mixed<false>(count, textMask);
}

NativeCall DLL_RealsCall(int count, bool textResult)
{
    // Checked before the subtraction, so the index stays between 0 (count 5) and 11 (count 16).
    if (count < 5 || count > 16) return nullptr;
    return textResult ? kRealsTable<true>[size_t(count - 5)] : kRealsTable<false>[size_t(count - 5)];
}

// bcasm: the bytecode assembler and lister.
//
// A .vxasm text holds one code entry's bytecode, one instruction a line:
//
//     ; a comment runs to the end of the line
//     .args 2             declared argument count
//     .locals 1           local-variable count
//     .flags 4            the three flags of the argument field (0-7)
//     .line 3             the source line of the instructions that follow
//      #line name 10      (indented) for the source-line map: this line is
//                         line 10 of "name", the next ones 11, 12 ...
//     loop:               a label (a branch target)
//     push.d 1.5          mnemonic and type suffixes, then the operand
//     push.s "text"       a string of the file's string list
//     push.v self.x       a variable: scope.name (see below)
//     pop.v.i local.n
//     push.i.e -3         push.i takes its value in the immediate
//     call.i show_debug_message(1)    function name, argument count
//     call show_debug_message 1       the same
//     call.v 2            callv: the argument count (also "callv 2")
//     try oops            a try block whose catch is at label oops ("try
//                         oops, fin" with a finally label; "none" for no
//                         offset); "endtry" ends it (the unhook)
//     bf loop             branches name a label (or 0x... an offset)
//     pushenv done        a with block: pushenv names its popenv, popenv
//     popenv body         the block's start; "popenv break" leaves early
//     chkindex            the break family by name; "break N" any kind
//     add.v.v #1          an operator's form field (here the object form)
//     set.lt.i.i          a comparison by name: lt le eq ne ge gt (typed),
//                         olt ogt ole oge oeq one (script objects), in,
//                         seq sne (strict)
//
// Mnemonics and suffixes are those of the instruction tables
// (script/VM_Opcodes.h): a mnemonic takes exactly as many suffixes as its
// form shows. A variable operand is [ref] scope.name[[]]: scope one of
// self, other, all, noone, global, builtin, local, localself (-8),
// stackvalue (-9), arraystyle (-10), argscope (-13), unset (-14), args
// (-15), static (-16), an object index, an instance id (100000 and above),
// or "stack" for a scope taken from the stack; "[]" takes an index from
// the stack; "ref" sets the reference flag; name "#N" is the raw id N
// (no reference for the file's tables). An instruction without an
// operand may carry its immediate as a number ("dup.v 1", "set.v.v 3").
//
// Listing lines (the interpreter's listing format, as bcasm --list prints
// them) assemble too: their bytes are taken as written, after checking that
// the mnemonic and suffixes are what the tables say for them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BcasmRef {
    int32_t offset;  // see BcasmProgram
    std::string name;
};

struct BcasmProgram {
    std::vector<uint8_t> code;
    int32_t arguments = 0;
    int32_t locals = 0;
    int32_t flags = 0;  // 0-7
    // offset: the operand word; its value is the string's index in `strings`
    // order until the writer replaces it by the file's string index.
    std::vector<BcasmRef> strings;
    // offset: the instruction word; the variable operand follows it. Its
    // low 27 bits are 0 until the writer binds the name.
    std::vector<BcasmRef> variables;
    // offset: the operand word of a call (0 until bound).
    std::vector<BcasmRef> functions;
    // {instruction offset, source line} from .line.
    std::vector<std::pair<int32_t, int32_t>> lines;
    // The debugger's pairs: for each text line that assembles to code, {the
    // offset of its first instruction, the code-point position in the text
    // where the line begins}, by offset.
    std::vector<std::pair<int32_t, int32_t>> debugPairs;
};

// Assembles text; false with *error ("line N: reason") when it is refused.
bool Bcasm_Assemble(const std::string& text, BcasmProgram* program, std::string* error);

// The listing of code: one line per instruction in the interpreter's listing
// format, the bracketed address being the offset. Names: the program's
// references where it has them, else none.
std::string Bcasm_List(const BcasmProgram& program);

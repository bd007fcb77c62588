// The initialiser shared by the assets that declare nothing and run no
// statement (the text library's configuration and macros, the hunting
// statistics): one function listed under each of their initialiser names.
// The statistics globals come to exist when the statistics window resets
// them; until then an experience gain leaves them alone.
#include "script/Compiled_Api.h"

namespace {

RValue& EmptyInitialiser(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    return result;
}

CompiledEntry e_LetteringConfig{"dvl_GlobalScript___LetteringConfig", EmptyInitialiser};
CompiledEntry e_LetteringMacros{"dvl_GlobalScript___LetteringMacros", EmptyInitialiser};
CompiledEntry e_HuntingAnalyzer{"dvl_GlobalScript_scr_HuntingAnalyzer", EmptyInitialiser};

}  // namespace

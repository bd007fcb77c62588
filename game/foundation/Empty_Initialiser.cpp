// The initialiser shared by the assets that declare nothing and run no
// statement: one function listed under each of their initialiser names.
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

}  // namespace

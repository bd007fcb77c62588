// Plain structs made by compiled code.
#include <gtest/gtest.h>

#include <cstring>

#include "script/Object_Prototypes.h"
#include "script/Object_Table.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

namespace {

// Checks that Struct_Create gives an extensible object, that JS_MakePlainObject adds the shared
// prototype, and that a class name, once set, stays.
TEST(ScriptStruct, CreateAndMakePlainGiveAnObjectStructWithTheSharedPrototype)
{
    RValue value = RValue_Undefined();
    Struct_Create(&value);
    ASSERT_EQ(value.Kind(), VALUE_OBJECT);
    VXObjectBase* object = RValue_AsObject(&value);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->flags & OBJECT_FLAG_EXTENSIBLE);

    JS_MakePlainObject(&value);
    EXPECT_STREQ(object->className, "Object");
    EXPECT_EQ(object->prototype, JS_ObjectPrototype());

    // The class name is set once only.
    VXObjectBase_SetClassNameOnce(object, "First");
    VXObjectBase_SetClassNameOnce(object, "Second");
    EXPECT_STREQ(object->className, "First");

    // This test has no fixture to clean up after it. The value lets go of the object before the
    // table frees what is left.
    RValue_Release(&value);
    GCObjectTable_FreeAll();
}

}  // namespace

/*
 * Ties a script's skin object to the record it shares with skeleton states: the constructor points
 * the record back at the object, the destructor clears that pointer, and the user count moves the
 * object in and out of the container.
 */
#include "sprite/Skeleton_Skin.h"

#include "script/Object_Family.h"
#include "script/Object_Table.h"

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<skel::Skin> skin, uint64_t dataSerial)
    : VXSelfDeletingObject(0, VALUE_UNSET), shared(std::make_shared<SkeletonSkinShared>())
{
    GCObjectTable_RegisterNew(this);
    kind = kObjectKindSkeletonSkin;
    className = "SkeletonSkin";
    shared->skin = std::move(skin);
    shared->dataSerial = dataSerial;
    shared->owner = this;
}

CSkeletonSkin::~CSkeletonSkin()
{
    if (shared) shared->owner = nullptr;
}

CSkeletonSkin* SkeletonSkin_From(const RValue* value)
{
    VXObjectBase* object = RValue_AsObject(value);
    return object && object->kind == kObjectKindSkeletonSkin ? static_cast<CSkeletonSkin*>(object) : nullptr;
}

void SkeletonSkin_AddUser(SkeletonSkinShared& shared)
{
    if (shared.users++ == 0 && shared.owner) GCContainer_Add(shared.owner);
}

void SkeletonSkin_RemoveUser(SkeletonSkinShared& shared)
{
    // The first test keeps a surplus call from lowering the count below zero.
    if (shared.users > 0 && --shared.users == 0 && shared.owner) GCContainer_Remove(shared.owner);
}

// Skins that scripts make with skeleton_skin_create: a script object (kind
// 23) over a skin of the skeleton kit that gathers the attachments of some
// of a skeleton's skins.
//
// Lifetime: the object belongs to the collector. The skin itself is shared
// by the object and by every skeleton state that shows it, so it lives as
// long as the last of them. While at least one state uses the skin, the
// object stays in the keep-alive container. Main thread only, except the
// object's destruction by the collector, which touches only the shared
// record's back pointer while no state uses it.
#pragma once
#include <cstdint>
#include <memory>

#include "script/VXObjectBase.h"
#include "sprite/skeleton/Skeleton_Data.h"

constexpr int32_t kObjectKindSkeletonSkin = 23;

class CSkeletonSkin;

// What the object and the states share.
struct SkeletonSkinShared {
    std::unique_ptr<skel::Skin> skin;
    uint64_t dataSerial = 0;        // the skeleton data the skin was made from
    CSkeletonSkin* owner = nullptr;  // none once the object is gone
    int32_t users = 0;               // states showing the skin
};

class CSkeletonSkin final : public VXSelfDeletingObject {
public:
    CSkeletonSkin(std::unique_ptr<skel::Skin> skin, uint64_t dataSerial);
    ~CSkeletonSkin() override;

    std::shared_ptr<SkeletonSkinShared> shared;
};

// The skin object a value holds, or none.
CSkeletonSkin* SkeletonSkin_From(const RValue* value);
// A state starts or stops showing the skin: the object enters the
// keep-alive container with the first user and leaves it with the last.
void SkeletonSkin_AddUser(SkeletonSkinShared& shared);
void SkeletonSkin_RemoveUser(SkeletonSkinShared& shared);

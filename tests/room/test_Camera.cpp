// Cameras: the renderer's matrices, the follow step, the table's slots,
// room clones, the camera and view builtins and the camera save section.
#include <gtest/gtest.h>

#include <cmath>

#include "Layer_Builtin_Fixture.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "instance/CInstance.h"
#include "room/Camera.h"
#include "script/IBuffer.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

class CameraTest : public LayerBuiltinTest {
protected:
    void SetUp() override
    {
        LayerBuiltinTest::SetUp();
        Camera_Manager().Clear();
        room.width = 4000;
        room.height = 3000;
    }
    void TearDown() override
    {
        Camera_Manager().Clear();
        if (m_followed) {
            Instance_RemoveFromIdMap(m_followed);
            m_followed->FreeObject(false);
        }
        LayerBuiltinTest::TearDown();
    }
    CCamera* Follower(float w, float h, float border, float speed)
    {
        CCamera* c = Camera_Manager().GetCamera(Camera_Manager().CreateCamera());
        c->SetViewRect(0, 0, w, h);
        c->borderX = c->borderY = border;
        c->speedX = c->speedY = speed;
        m_followed = new CInstance(0, 0, 100001, -1, false);
        Instance_AddToIdMap(m_followed);
        c->target = 100001;
        return c;
    }
    CInstance* m_followed = nullptr;
};

TEST_F(CameraTest, MatricesMapTheViewAndTheIs2DTest)
{
    CCamera* c = Camera_Manager().GetCamera(Camera_Manager().CreateCamera());
    c->SetViewRect(100, 50, 640, 360);
    c->RebuildMatrices();
    EXPECT_TRUE(c->IsOrthoFlag());
    EXPECT_FALSE(c->IsDirty());
    float m[16];
    c->GetViewProjMat(m);
    // The view's top-left corner goes to (-1, -1), its bottom-right to (1, 1).
    auto project = [&](float x, float y, float* nx, float* ny) {
        *nx = x * m[0] + y * m[4] + m[12];
        *ny = x * m[1] + y * m[5] + m[13];
    };
    float nx, ny;
    project(100, 50, &nx, &ny);
    EXPECT_NEAR(nx, -1, 1e-5);
    EXPECT_NEAR(ny, -1, 1e-5);
    project(740, 410, &nx, &ny);
    EXPECT_NEAR(nx, 1, 1e-5);
    EXPECT_NEAR(ny, 1, 1e-5);
    // Depth: the room plane (z 0) lies halfway between the near and far
    // planes, 16000 in front of the eye.
    EXPECT_NEAR(m[14], 0.5f, 1e-6);

    Matrix44 perspective = c->GetProjMat();
    perspective(2, 3) = 1;
    c->SetProjMat(perspective);
    EXPECT_FALSE(c->IsOrthoFlag());
}

TEST_F(CameraTest, FollowStep)
{
    struct Case {
        float w, border, speed, start, target, roomWidth, want;
    } cases[] = {
        {640, 320, -1, 0, 1000, 4000, 680},  // border of half the view: centred
        {640, 100, -1, 500, 700, 4000, 500},  // inside the inner region: no move
        {640, 100, 4, 0, 1000, 4000, 4},      // at most 4 pixels
        {640, 320, -1, 0, 100, 500, -140},    // wider than the room
    };
    for (const Case& k : cases) {
        CCamera* c = Follower(k.w, k.w * 0.5f, k.border, k.speed);
        room.width = int32_t(k.roomWidth);
        c->SetViewX(k.start);
        m_followed->x = k.target + 0.75f;
        m_followed->y = 0;
        c->Update();
        EXPECT_EQ(c->GetViewX(), k.want) << k.w << " " << k.border << " " << k.speed;
        Instance_RemoveFromIdMap(m_followed);
        m_followed->FreeObject(false);
        m_followed = nullptr;
        Camera_Manager().DestroyCamera(c->GetID());
    }
    CCamera* c = Follower(640, 360, 0, -1);
    c->borderY = 180;
    m_followed->x = 1000, m_followed->y = 500;
    c->Update();
    EXPECT_EQ(c->GetViewY(), 320);
    // A destroyed instance is not followed.
    m_followed->instanceFlags |= INSTANCE_DESTROYED;
    m_followed->x = 3000;
    const float x = c->GetViewX();
    c->Update();
    EXPECT_EQ(c->GetViewX(), x);
}

TEST_F(CameraTest, AScriptValueThatNamesNoScriptRunsNothing)
{
    // The setter reports the value and keeps it; the update step then follows
    // its target as without a script, and a save writes the script as -1.
    CCamera* c = Follower(640, 360, 320, -1);
    m_followed->x = 1000;
    const double id = c->GetID();
    Call("camera_set_update_script", {Real(id), Text("scrFollow")});
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "camera_set_update_script :: invalid script reference");
    c->Update();
    EXPECT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(c->GetViewX(), 680);
    EXPECT_FALSE(c->RunScript(c->UpdateScript()));

    IBuffer buffer(0, 1, 1);
    c->Serialise(&buffer);
    EXPECT_EQ(s_errors.size(), 1u);
    buffer.Seek(0, 0);
    CCamera back;
    ASSERT_TRUE(back.Deserialise(&buffer));
    EXPECT_EQ(RValue_ToReal(&back.UpdateScript()), -1);
}

TEST_F(CameraTest, SlotsClonesAndRoomEnd)
{
    CCameraManager& cameras = Camera_Manager();
    for (int i = 0; i < 12; ++i) cameras.CreateCameraFromView(0, 0, 320, 240, -1, -1, 32, 32, -1);
    cameras.ProtectLoadedSlots();
    cameras.DestroyCamera(3);
    EXPECT_GE(cameras.CreateCamera(), 12);  // never a view camera's slot

    // A script value that is no script (stored after its error) is
    // copied by a clone as it is, with no second report.
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "scr");
    cameras.GetCamera(5)->SetEndScript(&text);
    RValue_ReleaseRefs(&text);
    const size_t reported = s_errors.size();
    CCamera* clone = cameras.CloneCamera(5);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(s_errors.size(), reported);
    ASSERT_EQ(clone->EndScript().Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_StringText(&clone->EndScript()), "scr");
    EXPECT_TRUE(clone->roomCopyClone);
    EXPECT_EQ(clone->GetViewWidth(), 320);
    CCamera* kept = cameras.CloneCamera(6);
    kept->keptByPersistentRoom = true;
    const int cloneId = clone->GetID(), keptId = kept->GetID();
    cameras.SetActiveCamera(cloneId);
    cameras.RoomEnd();
    EXPECT_EQ(cameras.GetCamera(cloneId), nullptr);
    EXPECT_EQ(cameras.GetActiveCamera(), nullptr);
    EXPECT_NE(cameras.GetCamera(keptId), nullptr);
    EXPECT_NE(cameras.GetCamera(5), nullptr);
    EXPECT_EQ(cameras.CloneCamera(3), nullptr);
}

TEST_F(CameraTest, CameraAndViewBuiltins)
{
    const double id = CallReal("camera_create_view", {Real(10), Real(20), Real(320), Real(240)});
    ASSERT_GE(id, 0);
    EXPECT_EQ(CallReal("camera_get_view_speed_x", {Real(id)}), -1);
    EXPECT_EQ(CallReal("camera_get_view_border_y", {Real(id)}), 0);
    EXPECT_EQ(CallReal("camera_get_view_target", {Real(id)}), -1);
    Call("camera_set_view_target", {Real(id), Real(3)});
    RValue target = Call("camera_get_view_target", {Real(id)});
    EXPECT_EQ(target.Kind(), VALUE_REF);
    EXPECT_EQ(uint64_t(target.v64), 0x7FF8000000000003ull);

    RValue matrix = Call("camera_get_view_mat", {Real(id)});
    ASSERT_EQ(matrix.Kind(), VALUE_ARRAY);
    RValue short15 = RValue_Undefined();
    RefArray_SetLength(RValue_InitArray(&short15), 15);
    RValue_Assign(short15.arr->ElementAt(0), matrix.arr->ElementAt(0));
    const Matrix44 before = Camera_Manager().GetCamera(int(id))->GetViewMat();
    std::vector<RValue> args = {Real(id), short15};
    Call("camera_set_view_mat", args);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_EQ(std::memcmp(before.m, Camera_Manager().GetCamera(int(id))->GetViewMat().m, 64), 0);
    RValue_ReleaseRefs(&matrix);
    RValue_ReleaseRefs(&short15);

    // The projection comes back flipped in y.
    RValue proj = Call("camera_get_proj_mat", {Real(id)});
    EXPECT_NEAR(RValue_ToReal(proj.arr->ElementAt(5)), -2.0 / 240, 1e-7);
    RValue_ReleaseRefs(&proj);

    Call("camera_set_default", {Real(id)});
    Call("camera_set_default", {Real(999)});
    EXPECT_EQ(CallReal("camera_get_default", {}), id);
    // NaN and digit texts read as ids; view 8 or -1 reads view 0.
    EXPECT_EQ(CallReal("camera_get_view_x", {Real(NAN)}), CallReal("camera_get_view_x", {Real(0)}));
    EXPECT_EQ(CallReal("camera_get_view_x", {Text("0")}), 10);
    EXPECT_EQ(CallReal("camera_get_view_x", {Real(12345)}), -1);
    Call("camera_create", {Real(1)});
    EXPECT_EQ(s_errors.back(), "camera_create() - doesn't take any arguments");

    room.views[0].portW = 640;
    room.views[3].cameraId = 7;
    EXPECT_EQ(CallReal("view_get_wport", {Real(9)}), 640);
    EXPECT_EQ(CallReal("view_get_camera", {Real(-1)}), room.views[0].cameraId);
    EXPECT_EQ(CallReal("view_get_camera", {Real(3)}), 7);
    Call("view_set_visible", {Real(2), Real(0.6)});
    EXPECT_TRUE(room.views[2].enabled);
    Room_SetCurrent(nullptr);
    EXPECT_EQ(CallReal("view_get_camera", {Real(0)}), 0);
    EXPECT_EQ(CallReal("view_get_visible", {Real(0)}), -1);
}

TEST_F(CameraTest, SaveSectionRoundTripsAndRefusesShortBuffers)
{
    CCameraManager& cameras = Camera_Manager();
    CCamera* a = cameras.CreateCameraFromView(10.75f, 4, 320, 240, 3, 4, 5, 6, 100002);
    cameras.CreateCamera();
    cameras.DestroyCamera(1);
    cameras.CreateCamera();
    RValue method = RValue_Undefined();
    method.InitReal(7);
    a->SetBeginScript(&method);

    IBuffer buffer(0, 1, 1);
    cameras.Serialise(&buffer);
    const int32_t size = buffer.UsedSize();
    const int capacity = cameras.Capacity();
    cameras.CreateCamera();  // made after the save: gone after the load

    buffer.Seek(0, 0);
    ASSERT_TRUE(cameras.Deserialise(&buffer));
    EXPECT_EQ(cameras.GetCamera(capacity), nullptr);
    CCamera* back = cameras.GetCamera(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetViewX(), 10.75f);
    EXPECT_EQ(back->target, 100002);
    EXPECT_EQ(RValue_ToReal(&back->BeginScript()), 7);
    EXPECT_EQ(RValue_ToReal(&back->UpdateScript()), -1);
    EXPECT_NE(cameras.GetCamera(1), nullptr);

    // Every shorter buffer fails cleanly.
    for (int32_t cut : {0, 3, 40, size - 1}) {
        std::vector<uint8_t> bytes(buffer.Data(), buffer.Data() + cut);
        IBuffer shortBuffer(bytes.data(), cut, BUFFER_GROW, 1, false);
        EXPECT_FALSE(cameras.Deserialise(&shortBuffer)) << cut;
        EXPECT_EQ(cameras.GetCamera(0), nullptr);
    }
}

TEST_F(CameraTest, ViewAreasReuseCachedOrthographicStates)
{
    CCameraManager& cameras = Camera_Manager();
    CCamera* c = cameras.GetCamera(cameras.CreateCamera());
    int64_t& builds = Camera_ViewAreaBuilds();
    const int64_t start = builds;
    // Rectangles no other test uses, so the cache starts without them.
    auto apply = [&](int k, float jitter = 0) { Camera_ApplyViewArea(7777.0f + float(k) + jitter, 5, 320, 240, 0, c); };
    apply(0);
    apply(0, 5e-6f);  // within 1e-5: the same state
    EXPECT_EQ(builds, start + 1);
    EXPECT_FLOAT_EQ(c->GetViewX(), 7777.0f);
    for (int k = 1; k < 16; ++k) apply(k);
    EXPECT_EQ(builds, start + 16);
    apply(0);  // a hit refreshes its stamp: entry 1 is now the oldest
    apply(16);
    EXPECT_EQ(builds, start + 17);
    apply(0);
    EXPECT_EQ(builds, start + 17);
    apply(1);
    EXPECT_EQ(builds, start + 18);
    // A hit gives the camera the cached matrices and rectangle.
    apply(5);
    EXPECT_FLOAT_EQ(c->GetViewX(), 7782.0f);
    float vp[16];
    c->GetViewProjMat(vp);
    const float p[4] = {7782.0f + 320, 5 + 240, 0, 1};
    float out[4] = {};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) out[col] += p[row] * vp[row * 4 + col];
    EXPECT_NEAR(out[0] / out[3], 1, 1e-4);
    Camera_ApplyViewArea(1, 2, 3, 4, 0, nullptr);  // nothing, no crash
}

// A perspective camera given a view area records that rectangle as the
// renderer's view area, with its visible bounds (not the room's rectangle
// that applying a perspective camera alone records).
TEST_F(CameraTest, APerspectiveViewAreaRecordsItsRectangle)
{
    CCameraManager& cameras = Camera_Manager();
    CCamera* c = cameras.GetCamera(cameras.CreateCamera());
    Matrix44 perspective;
    Matrix_BuildPerspective(&perspective, 1.0f, -0.75f, 1.0f, 32000.0f);
    c->SetProjMat(perspective);
    ASSERT_FALSE(c->IsOrthoFlag());
    Camera_ApplyViewArea(10, 20, 320, 240, 0, c);
    float area[5], bounds[4];
    Graphics_GetViewArea(area);
    Graphics_GetViewBounds(bounds);
    const float wantArea[5] = {10, 20, 320, 240, 0};
    const float wantBounds[4] = {9.001f, 19.001f, 330.999f, 260.999f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(area[i], wantArea[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[i], wantBounds[i], 1e-3) << i;
    EXPECT_FLOAT_EQ(c->GetViewWidth(), 320);
}

TEST_F(CameraTest, DestroyingACameraTellsTheHook)
{
    static std::vector<int32_t> s_told;
    s_told.clear();
    Camera_SetDestroyedHook([](int32_t id) { s_told.push_back(id); });
    CCameraManager& cameras = Camera_Manager();
    const int a = cameras.CreateCamera(), b = cameras.CreateCamera();
    cameras.DestroyCamera(b);
    cameras.DestroyCamera(b);  // already gone: not told again
    cameras.DestroyCamera(a);
    Camera_SetDestroyedHook(nullptr);
    EXPECT_EQ(s_told, (std::vector<int32_t>{b, a}));
}

}  // namespace

// The skeleton sprite loads of the texture load manager: page images read
// from the save area and the game folder, decoded on workers, the frames
// built and the event's status for each way a load ends.
#include <filesystem>

#include "host/Job_Manager.h"
#include "sprite/Image_Files.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Fixture.h"

namespace {

struct Seen {
    std::vector<int32_t> statuses;
    std::vector<int32_t> builtWidths;
    int released = 0;
};
Seen* g_seen = nullptr;

class SpriteLoadTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        g_seen = &m_seen;
        SpriteLoadHooks hooks;
        hooks.spriteExists = [](int32_t sprite) { return sprite == 3; };
        hooks.buildFrames = [](AsyncImageJob* job) {
            for (size_t i = 0; i < job->pixels.size(); ++i) g_seen->builtWidths.push_back(job->widths[i]);
            return job->pixels[0] != nullptr;
        };
        hooks.postEvent = [](AsyncImageJob*, int32_t status) { g_seen->statuses.push_back(status); };
        hooks.releaseSkeleton = [](AsyncImageJob*) { ++g_seen->released; };
        TextureLoad_SetSpriteLoadHooks(hooks);
        WriteFileBytes(m_folder + "page0.png", MakePNG_RGBA(5, 1, Bytes(20, 9)));
        WriteFileBytes(m_saveFolder + "page1.png", MakePNG_RGBA(7, 1, Bytes(28, 9)));
    }
    void TearDown() override
    {
        TextureLoad_SetSpriteLoadHooks(SpriteLoadHooks{});
        g_seen = nullptr;
        TextureTest::TearDown();
    }

    // Queues a load whose skeleton files are in, and runs the manager until
    // it is released.
    void Run(std::vector<std::string> pages, int32_t sprite, bool cancel)
    {
        TextureLoadManager* m = TextureLoadManager_Get();
        auto* job = new AsyncImageJob();
        job->sprite = sprite;
        job->skeleton = &m_seen;
        job->pageFiles = std::move(pages);
        m->StepSpriteLoad(job, true);
        EXPECT_EQ(m->SpriteLoadQueueLength(), 1);
        if (cancel) m->CancelSpriteLoads(sprite);
        job->state = 2;  // the skeleton files are in
        EXPECT_TRUE(m_jobs.WaitFor([&] {
            m->Update();
            return m->SpriteLoadQueueLength() == 0;
        }));
    }

    JobManager_ForTest m_jobs;
    Seen m_seen;
};

TEST_F(SpriteLoadTest, PagesAreReadDecodedAndBuilt)
{
    Run({"page0.png", "page1.png", "missing.png"}, 3, false);
    EXPECT_EQ(m_seen.statuses, std::vector<int32_t>{0});
    EXPECT_EQ(m_seen.builtWidths, (std::vector<int32_t>{5, 7, -1}));
    EXPECT_EQ(m_seen.released, 1);
}

TEST_F(SpriteLoadTest, EndingsReportTheirStatus)
{
    const struct {
        const char* what;
        std::vector<std::string> pages;
        int32_t sprite;
        bool cancel;
        int32_t status;
    } cases[] = {
        {"cancelled", {"page0.png"}, 3, true, -2},
        {"no page images", {}, 3, false, -3},
        {"the sprite is gone", {"page0.png"}, 4, false, -3},
        {"the frames cannot be built", {"missing.png"}, 3, false, -6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_seen.statuses.clear();
        Run(c.pages, c.sprite, c.cancel);
        EXPECT_EQ(m_seen.statuses, std::vector<int32_t>{c.status});
    }
}

}  // namespace

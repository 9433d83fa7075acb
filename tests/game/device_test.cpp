// The content area, the device profile and the caterpillar geometry per device and mode.
#include "GameTestUtil.h"
#include "game/helpers/device.h"

using namespace gametest;

// The rows work out to a fixed 320 width while the long side is at least 1.5 times the short one,
// and a fixed 480 height below that. 1080x1920 gives 320 * 1920 / 1080 = 568.9, so 569; 1536x2048
// gives 480 * 1536 / 2048 = 360.
TEST(ContentArea, FollowsTheScreenShape) {
    struct Case {
        // Screen pixels in lower case, content units in upper case.
        int w, h;
        double W, H;
    } cases[] = {
        {640, 960, 320, 480},     // 1.5 exactly: no rounding up to 321 or 481
        {320, 480, 320, 480},
        {1080, 1920, 320, 569},   // 16:9
        {1536, 2048, 360, 480},   // 4:3 tablet
        {768, 1024, 360, 480},
        {1080, 2160, 320, 640},   // 2:1
        {800, 1280, 320, 512},    // 1.6
        {640, 1136, 320, 568},
        {1125, 2436, 320, 693},
        {1920, 1080, 320, 569},   // reported in landscape: still portrait
        {1000, 1000, 480, 480},   // square
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto a = game::contentAreaFor(c.w, c.h);
        // Compared exactly, so both sides must come out as whole numbers, not merely close to
        // them.
        EXPECT_EQ(a.width, c.W);
        EXPECT_EQ(a.height, c.H);
    }
}

TEST(DeviceProfile, FromModelNameAndPixels) {
    struct Case {
        const char* model;
        int w, h;
        // Tall is independent of the maker: it needs a long side strictly over 1.6 times the short
        // one, so 600x1024 (1.71) is both Kindle and tall.
        bool apple, kindle, tall;
    } cases[] = {
        {"iPhone7,2", 750, 1334, true, false, true},
        {"iPhone3,1", 640, 960, true, false, false},
        {"iPad3,1", 1536, 2048, true, false, false},
        {"iPod touch", 640, 1136, true, false, true},
        {"Kindle Fire", 600, 1024, false, true, true},
        {"WFJWI", 800, 1280, false, true, false},
        {"KFTT", 800, 1280, false, true, false},
        {"KFAPWI", 1600, 2560, false, true, false},
        {"Linux Desktop", 405, 720, false, false, true},
        {"AFTM", 1080, 1920, false, false, true},   // a TV stick: Android, not a Kindle Fire
        {"Pixel 7", 1080, 2400, false, false, true},
        {"kindle fire", 800, 1280, false, false, false},   // names are matched exactly
        {"Nexus KF", 800, 1280, false, false, false},      // "KF" only at the start
        {"", 1080, 1920, false, false, true},
        {"Tablet", 800, 1280, false, false, false},        // 1.6 exactly is not tall
        {"Tablet", 1280, 800, false, false, false},
        {"Tablet", 800, 1281, false, false, true},
    };
    for (const auto& c : cases) {
        // The size is part of the trace because several rows share the model "Tablet".
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        auto d = game::Device::fromModel(c.model, c.w, c.h, false);
        EXPECT_EQ(d.isApple, c.apple);
        // Whatever is not Apple counts as Android, the desktop and an empty model name included.
        EXPECT_EQ(d.isAndroid, !c.apple);
        EXPECT_EQ(d.isKindleFire, c.kindle);
        // Google is what remains of Android once the Kindle Fires are taken out.
        EXPECT_EQ(d.isGoogle, !c.apple && !c.kindle);
        EXPECT_EQ(d.isTall, c.tall);
        EXPECT_FALSE(d.isSimulator);
    }
    // The simulator flag is the caller's last argument; the model name plays no part in it.
    EXPECT_TRUE(game::Device::fromModel("iPhone7,2", 750, 1334, true).isSimulator);
}

TEST(DeviceProfile, StartUpTakesItFromThePlatform) {
    Driver d(onDevice("iPad3,1", 1536, 2048));
    // The fakes are filled in before start(), since the profile and versions are taken during
    // start-up.
    d.fakes.system.simulator = true;
    d.fakes.system.version = "10.3.1";
    d.start();
    auto& g = gameOf(d);
    EXPECT_TRUE(g.device.isApple);
    EXPECT_FALSE(g.device.isTall);
    EXPECT_TRUE(g.device.isSimulator);
    EXPECT_TRUE(g.myData.isSimulator);
    EXPECT_EQ(g.myData.iOSVersion, 10);
    // Both version fields get the major number whatever the platform: this is an iPad, and
    // androidVersion is 10 too.
    EXPECT_EQ(g.myData.androidVersion, 10);
    EXPECT_EQ(d.engine().contentW(), 360);
    EXPECT_EQ(d.engine().contentH(), 480);
}

// Text without a dot is taken whole, and anything that yields no number, such as "", "beta" or
// ".5", gives 0.
TEST(MajorVersion, CharactersBeforeTheFirstDot) {
    struct Case {
        const char* text;
        int major;
    } cases[] = {{"10.3.1", 10}, {"9", 9}, {"14.", 14}, {"8.4", 8}, {"", 0}, {"beta", 0}, {".5", 0}};
    for (const auto& c : cases) EXPECT_EQ(game::majorVersion(c.text), c.major) << c.text;
}

// ---------------------------------------------------------------- setDeviceSpecific

TEST(SetDeviceSpecific, WorkedValuesForEveryDeviceClassAndMode) {
    struct Case {
        const char* name;
        const char* model;
        int w, h;
        double H;
        // Modes 1 and 3 share these columns. The start is H less the mode 2 start, and the tail
        // ends 384 before it: for 2:1 Android, 640 - 284.5 = 355.5 and 355.5 - 384 = -28.5.
        double start13, tail13, speed13;
        // Mode 2 runs the other way, so the tail is 384 past the start: 284 + 384 = 668. Its start
        // ignores H: 284 on Apple, 284.5 elsewhere. Speed is 1000 on tall screens and 700 on the
        // rest, in every mode.
        double start2, tail2, speed2;
    } cases[] = {
        {"Apple phone 1.5", "iPhone7,2", 640, 960, 480, 196, -188, 700, 284, 668, 700},
        {"Apple phone tall", "iPhone5,1", 640, 1136, 568, 284, -100, 1000, 284, 668, 1000},
        {"Apple tablet", "iPad3,1", 1536, 2048, 480, 196, -188, 700, 284, 668, 700},
        {"Android 16:9", "Pixel 2", 1080, 1920, 569, 284.5, -99.5, 1000, 284.5, 668.5, 1000},
        {"Android 2:1", "Pixel 3", 1080, 2160, 640, 355.5, -28.5, 1000, 284.5, 668.5, 1000},
        {"Android 1.6", "Nexus 10", 800, 1280, 512, 227.5, -156.5, 700, 284.5, 668.5, 700},
        {"Kindle Fire 1.6", "KFTT", 800, 1280, 512, 227.5, -156.5, 700, 284.5, 668.5, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d(onDevice(c.model, c.w, c.h));
        d.start();
        auto& g = gameOf(d);
        auto& m = g.myData;
        // The positions below are measured from H, so a wrong content height stops the test here.
        ASSERT_EQ(d.engine().contentH(), c.H);
        for (int mode : {1, 3, 2, 1}) {   // back to 1 last: nothing of mode 2 may stay behind
            SCOPED_TRACE("mode " + std::to_string(mode));
            m.settings.mode = mode;
            // The mode is read from the settings, so it has to be set before this call.
            game::mydata::setDeviceSpecific(g);
            const bool rev = mode == 2;
            EXPECT_DOUBLE_EQ(m.blockStartY, rev ? c.start2 : c.start13);
            EXPECT_DOUBLE_EQ(m.tailEndY, rev ? c.tail2 : c.tail13);
            EXPECT_DOUBLE_EQ(m.blockSpeed, rev ? c.speed2 : c.speed13);
            EXPECT_DOUBLE_EQ(m.blockEndY, rev ? c.H - 95 : 95);
            // The gate starts 100 units outside the content area, beyond the bottom or, in mode 2,
            // above the top.
            EXPECT_DOUBLE_EQ(m.gateStartY, rev ? -100 : c.H + 100);
        }
    }
}

TEST(SetDeviceSpecific, StartUpUsesTheStoredMode) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        DriverOptions o;
        o.canvas = false;
        Driver d(o);   // 405x720: an Android 16:9 screen, H 569
        json rec = newRecord("0101", "en");
        rec["mode"] = mode;
        // The record has to be stored before start(), which takes the mode from it.
        storeRecord(d, rec.dump());
        d.start();
        auto& m = gameOf(d).myData;
        EXPECT_DOUBLE_EQ(m.blockEndY, mode == 2 ? 569 - 95 : 95);
        EXPECT_DOUBLE_EQ(m.gateStartY, mode == 2 ? -100 : 669);
        // The same in all three modes at this height, because 569 - 284.5 is again 284.5; the two
        // checks above are the ones that tell the modes apart.
        EXPECT_DOUBLE_EQ(m.blockStartY, 284.5);
    }
}

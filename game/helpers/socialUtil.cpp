#include "game/helpers/socialUtil.h"

#include "game/Game.h"

namespace game {

namespace {

// The numbers sit in their halves of the picture, centred 105 units from its sides: a long
// one shrinks so that it stays inside.
constexpr double kNumberSize = 62, kNumberRoom = 200;

std::string configText(Game& g, const char* key) {
    const json& all = g.myData.config.all;
    auto it = all.find(key);
    return it != all.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string modeName(Game& g) {
    const auto& names = g.myData.modeSelTxtArray;
    int m = static_cast<int>(g.myData.settings.mode);
    std::size_t i = static_cast<std::size_t>(m >= 1 && m <= 3 ? m : 1) - 1;
    return i < names.size() ? names[i] : std::string();
}

// "I just scored 12 in #Quillop" with the mode name right after the hashtag (`gap` between
// them), wherever the language puts the tag: "Punkte in #Quillop erzielt" keeps its verb
// after "#QuillopNORMAL" instead of gluing the name onto it.
std::string scoredText(Game& g, const std::string& gap) {
    const MyData& d = g.myData;
    std::string in = g.loc.text("in #Quillop");
    const std::string tag = "#Quillop", mode = gap + modeName(g);
    const auto at = in.find(tag);
    if (at == std::string::npos) in += mode;
    else in.insert(at + tag.size(), mode);
    return g.loc.text("I just scored") + d.justSpace + std::to_string(d.settings.lastScore) + d.justSpace + in;
}

std::string imagePath(Game& g) {
    return g.services.files ? g.services.files->path(platform::Folder::Documents, kShareImage) : std::string();
}

engine::Obj shareText(Game& g, const engine::Obj& parent, const std::string& s, double x, double y, double size,
                      double alpha, const std::string& name) {
    auto t = g.engine.newText(parent, s, x, y, g.myData.myFont, size);
    t->alpha = alpha;
    t->name = name;
    return t;
}

// A number of the picture, at its full size when it fits its room.
engine::Obj shareNumber(Game& g, const engine::Obj& parent, std::int64_t value, double x, double y,
                        const std::string& name) {
    const std::string s = std::to_string(value);
    double w = 0, h = 0;
    if (auto* m = g.engine.textMetrics()) m->measure(g.myData.myFont, kNumberSize, s, w, h);
    if (w <= 0) w = 0.62 * kNumberSize * static_cast<double>(s.size());   // no renderer: a digit's usual width
    double size = w > kNumberRoom ? kNumberSize * kNumberRoom / w : kNumberSize;
    return shareText(g, parent, s, x, y, size, 0.7, name);
}

// With the colour symbols on, the picture's caterpillar and its row of squares carry them too,
// so the picture reads to its maker as the board did. The background draws the mode's first
// pair: its blocks 36 units square centred at x 380 and 420 (y 114, in reverse 268), its row
// twenty squares of 22 centred at y 35 from x 115, 30 apart, ten of each colour.
void shareSymbols(const engine::Obj& canvas, int mode) {
    using namespace palette;
    const ColorPair& pair = mode == 2 ? colorsSet6 : mode == 3 ? colorsSet13 : colorsSet1;
    auto symbol = [&](const engine::Color& c, double x, double y, double size) {
        auto o = engine::newImage(canvas, palette::symbolImage(c), size, size);
        o->x = x;
        o->y = y;
        o->name = "symbol";
    };
    const double blockY = mode == 2 ? 268 : 114;
    symbol(pair[0], 380, blockY, 24);
    symbol(pair[1], 420, blockY, 24);
    for (int k = 0; k < 20; ++k) symbol(pair[k < 10 ? 0 : 1], 115 + 30 * k, 35, 15);
}

}  // namespace

void processShareImage(Game& g) {
    MyData& d = g.myData;
    const Settings& s = d.settings;
    const int mode = static_cast<int>(s.mode);
    const char* background = mode == 2   ? "images/social/socialShare_rev_400x800.png"
                             : mode == 3 ? "images/social/socialShare_hc_400x800.png"
                                         : "images/social/socialShare_400x800.png";
    const std::int64_t best = mode == 2 ? s.revBestScore : mode == 3 ? s.hcBestScore : s.bestScore;

    // Off the stage: positions are the picture's own, its centre at (400, 200).
    const double cx = kShareWidth / 2.0, cy = kShareHeight / 2.0;
    engine::Obj canvas = engine::newGroup(nullptr);
    canvas->name = "shareCanvas";
    auto bg = engine::newImage(canvas, background, kShareWidth, kShareHeight);
    bg->x = cx;
    bg->y = cy;
    bg->name = "shareBackground";
    if (s.symbolsOn) shareSymbols(canvas, mode);
    shareNumber(g, canvas, best, cx - 295, cy + 64 + d.socialDiff, "shareBest");
    shareNumber(g, canvas, s.lastScore, cx + 295, cy + 64 + d.socialDiff, "shareLast");
    const double badgeY = kShareHeight - 35;
    auto google = engine::newImage(canvas, "images/social/googleBadge.png", 180, 70);
    google->x = cx + (d.appleOnline ? -100 : 0);
    google->y = badgeY;
    google->visible = d.androidOnline;
    google->name = "shareGoogleBadge";
    auto apple = engine::newImage(canvas, "images/social/appleBadge.png", 180, 70);
    apple->x = cx + (d.androidOnline ? 100 : 0);
    apple->y = badgeY;
    apple->visible = d.appleOnline;
    apple->name = "shareAppleBadge";
    shareText(g, canvas, g.loc.upperText("Best"), cx - 295, cy + 5, d.socialBestTxtSz, 0.85, "shareBestLabel");
    shareText(g, canvas, g.loc.upperText("score"), cx + 295, cy + 5, d.socialScoreTxtSz, 0.85, "shareScoreLabel");

    // A failed save goes unnoticed: the sheet then offers the previous picture or none.
    if (g.services.pictures && g.services.files)
        g.services.pictures->savePNG(canvas, kShareWidth, kShareHeight, imagePath(g));
}

std::string shareTextIos(Game& g) {
    return scoredText(g, " ") + " - " + configText(g, "publisherHandle") + " " +
           configText(g, "studioHandle");
}

std::string shareTextAndroid(Game& g) {
    return scoredText(g, "") + " " + configText(g, "publisherHandle") + " " + configText(g, "studioHandle");
}

void shareActivity(Game& g) {
    offerSaveReplay(g);
    if (g.device.isApple) shareActivityIos(g);
    else shareActivityAndroid(g);
}

void offerSaveReplay(Game& g) {
    platform::ShareSheet* sheet = g.services.share;
    const int mode = static_cast<int>(g.myData.settings.mode);
    if (!sheet || !g.services.files || !g.replays.best(g, mode)) return;
    // Beside the share picture, under the name it is kept by.
    const std::string path = g.services.files->path(platform::Folder::Documents, bestReplayName(mode));
    sheet->offerExtra({g.loc.text2("Save replay"),
                       [&g, mode] {
                           std::string why;
                           if (!g.replays.saveBestTo(g, mode, platform::Folder::Documents, bestReplayName(mode), why))
                               return why;
                           return "Saved beside the picture: " + bestReplayName(mode);
                       },
                       path});
}

void shareActivityIos(Game& g) {
    if (platform::ShareSheet* sheet = g.services.share)
        sheet->share(shareTextIos(g), imagePath(g), g.myData.config.shareLink,
                     [&g](bool) { g.logEvent("QL_shared_score"); });
    g.engine.setFocus(nullptr);
}

void shareActivityAndroid(Game& g) {
    const std::string service = "share";
    platform::ShareSheet* sheet = g.services.share;
    if (sheet && sheet->canShow(service)) {
        // Glued to the mode name is the Android chooser's form; our own panel takes the spaced one.
        sheet->share(sheet->ownPanel() ? shareTextIos(g) : shareTextAndroid(g), imagePath(g),
                     g.myData.config.shareLink, nullptr);
    } else if (g.services.ui) {
        g.services.ui->showAlert("Cannot send " + service + " message.",
                                 "Please setup your " + service +
                                     " account or check your network connection (on android this means that the "
                                     "package/app (ie Twitter) is not installed on the device)",
                                 {"OK"}, nullptr);
    }
    g.engine.setFocus(nullptr);
}

}  // namespace game

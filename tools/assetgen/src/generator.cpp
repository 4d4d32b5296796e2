/*
 * Turns a layout description into finished resource files. The layout is loaded first; its
 * pictures are then drawn in parallel, gathered by sheet and packed into textures with a plist
 * each, after which fonts, particle files and sounds are written one after another. Previews come
 * last and reuse the frames kept from the sheets. The first failure ends the run with its reason
 * in the shared error string, and files written before it stay on disk.
 */
#include "generator.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "looks.h"
#include "outputs.h"
#include "text.h"

namespace assetgen {

namespace {

// A path that cannot be opened leaves the stream failed; the write then does nothing and the
// single check at the end reports it.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Cuts the last extension: "play.plist" gives "play". A name without a dot comes back whole,
// because substr takes npos as "to the end".
std::string stem(const std::string& name) {
    return name.substr(0, name.rfind('.'));
}

}  // namespace

bool drawSheets(const Layout& layout, const std::string& fontDir, SheetSet& sheets,
                std::string& error) {
    // These two are opened only to find a missing font before any thread starts; the workers open
    // their own copies and do not check them.
    Font bold(fontDir + "/DejaVuSans-Bold.ttf");
    Font condensed(fontDir + "/DejaVuSansCondensed-Bold.ttf");
    if (!bold.ok() || !condensed.ok()) {
        error = "cannot open DejaVuSans-Bold.ttf / DejaVuSansCondensed-Bold.ttf in " + fontDir;
        return false;
    }
    // Both vectors get their full size up front. Workers write to separate elements and never
    // resize, which is why no lock is needed.
    std::vector<SheetFrame> frames(layout.pictures.size());
    std::vector<std::string> errors(layout.pictures.size());
    // Pictures are independent of each other, so they are drawn on a few threads; each
    // result goes to its own slot, so the output does not depend on the scheduling.
    unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // hardware_concurrency may return 0 when the count is unknown; the lower bound then still
    // leaves one worker.
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        // The worker number is captured by value because the loop changes it while threads run.
        // The rest is captured by reference and stays alive until the joins below.
        pool.emplace_back([&, w]() {
            // A FreeType face is not safe to share between threads: each worker opens its own.
            Font tb(fontDir + "/DejaVuSans-Bold.ttf");
            Font tc(fontDir + "/DejaVuSansCondensed-Bold.ttf");
            LookContext ctx{tb, tc, layout};
            // Workers take turns through the list: with four of them, worker 1 draws pictures 1,
            // 5, 9 and so on.
            for (size_t i = w; i < layout.pictures.size(); i += workers) {
                const Picture& p = layout.pictures[i];
                Image img = drawPicture(p, ctx, errors[i]);
                if (img.empty()) {
                    // A reason given by drawPicture is kept; the general message only fills in
                    // when there is none. An empty slot in errors later means success.
                    if (errors[i].empty()) errors[i] = "nothing drawn for " + p.name;
                    continue;
                }
                if (p.canvas == "own") {
                    frames[i] = untrimmed(p.name, img);
                } else {
                    const Canvas* c = layout.canvas(p.canvas);
                    // Turns the centre and size into the left and bottom edges on the canvas,
                    // rounded to whole pixels: a centre of 100 and a width of 41 give 79.5, hence
                    // 80.
                    int left = static_cast<int>(std::lround(p.cx - p.width / 2.0f));
                    int bottom = static_cast<int>(std::lround(p.cy - p.height / 2.0f));
                    frames[i] = trimOnCanvas(p.name, img, left, bottom, c->width, c->height);
                }
            }
        });
    }
    // Frames and errors may only be read once all workers have ended.
    for (std::thread& t : pool) t.join();
    // Errors are looked through in layout order, so the same picture is reported whichever thread
    // failed first.
    for (size_t i = 0; i < errors.size(); ++i) {
        if (!errors[i].empty()) {
            error = "line " + std::to_string(layout.pictures[i].line) + ": " + errors[i];
            return false;
        }
    }
    sheets.clear();
    // Gives every declared sheet an entry, even one that no picture names.
    for (const std::string& s : layout.sheets) sheets[s];
    for (size_t i = 0; i < frames.size(); ++i)
        sheets[layout.pictures[i].sheet].push_back(std::move(frames[i]));
    return true;
}

bool generate(const GeneratorOptions& opt, std::string& error) {
    std::optional<Layout> layout = loadLayout(opt.layoutPath, error);
    if (!layout) return false;
    // With an error code the call does not throw, and a folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(opt.outDir, ec);
    if (ec) {
        error = "cannot create " + opt.outDir;
        return false;
    }
    SheetSet sheets;
    if (!drawSheets(*layout, opt.fontDir, sheets, error)) return false;
    for (const std::string& name : layout->sheets) {
        std::vector<SheetFrame>& frames = sheets[name];
        if (frames.empty()) {
            error = "sheet " + name + " holds no picture";
            return false;
        }
        // Packing has to come before the plist, which needs the size of the finished texture.
        Image tex = packSheet(frames);
        if (tex.empty()) {
            error = "the pictures of " + name + " do not fit in one texture";
            return false;
        }
        std::string png = stem(name) + ".png";
        if (!writePng(tex, opt.outDir + "/" + png) ||
            !writeFile(opt.outDir + "/" + name,
                       sheetPlist(frames, png, tex.width(), tex.height()))) {
            error = "cannot write " + name;
            return false;
        }
    }
    for (const FontSpec& f : layout->fonts) {
        Font face(opt.fontDir + "/" + f.face);
        if (!face.ok()) {
            error = "cannot open font " + f.face;
            return false;
        }
        std::string page = stem(f.name) + ".png";
        BitmapFont bf = makeBitmapFont(face, f, page);
        if (!writeFile(opt.outDir + "/" + f.name, bf.fnt) ||
            !writePng(bf.page, opt.outDir + "/" + page)) {
            error = "cannot write " + f.name;
            return false;
        }
    }
    // These textures do not come from the layout and are written on each run, whether or not it
    // lists particles.
    for (auto& [name, img] : particleTextures()) {
        if (!writePng(img, opt.outDir + "/" + name)) {
            error = "cannot write " + name;
            return false;
        }
    }
    for (const ParticleSpec& p : layout->particles) {
        std::string text = particlePlist(p, error);
        // An empty text is the sign of failure here, as empty samples are for sounds below; the
        // error string was handed to the call for the reason.
        if (text.empty()) return false;
        if (!writeFile(opt.outDir + "/" + p.name, text)) {
            error = "cannot write " + p.name;
            return false;
        }
    }
    for (const SoundSpec& s : layout->sounds) {
        std::vector<int16_t> pcm = synthesise(s, error);
        if (pcm.empty()) return false;
        if (!writeBytes(opt.outDir + "/" + s.name, wavFile(pcm))) {
            error = "cannot write " + s.name;
            return false;
        }
    }
    if (!opt.previewDir.empty()) {
        std::filesystem::create_directories(opt.previewDir, ec);
        if (!writePreviews(*layout, sheets, opt.fontDir, opt.previewDir, error)) return false;
    }
    return true;
}

}  // namespace assetgen

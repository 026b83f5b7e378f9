// libFuzzer target over the tune files: reading a standard MIDI file and planning its rendering.
// Whatever the bytes, reading ends, and a playable file gets a length and a bounded plan.

#include "sound/smffile.h"
#include "sound/tunerenderer.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const SmfFile midi = SmfFile::parse(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const TuneRenderer::Plan plan = TuneRenderer::plan(midi);
    if (!midi.playable()) {
        require(midi.lengthMs() == 0 && plan.lengthFrames == 0 && plan.maxFrames == 0, "an unplayable file has no length");
        return 0;
    }
    require(midi.lengthMs() >= 1 && midi.lengthMs() <= SmfFile::maxLengthMs, "a playable file lasts 1 ms to the longest");
    require(plan.lengthFrames >= 0 && plan.maxFrames > plan.lengthFrames, "frames follow the length");
    require(plan.layout.headFrames > 0 && plan.layout.headFrames + plan.layout.ringFrames <= Frames::inMs(75000),
            "the sound kept is bounded");
    require(plan.layout.ringFrames > 0 || plan.layout.headFrames == plan.maxFrames, "a short tune is kept whole");
    // The tempo map runs forward, and back from a time to its tick.
    const qint64 middle = midi.lastTick() / 2;
    require(midi.msAt(0) == 0.0 && midi.msAt(middle) <= midi.msAt(midi.lastTick()), "time runs forward");
    require(midi.tickAt(midi.msAt(middle)) <= middle + 1, "a time maps back to its tick");
    return 0;
}

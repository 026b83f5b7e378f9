#include "sound/smffile.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The player reads at most this many tracks.
constexpr int maxTracks = 128;
// A tempo of 120 quarter notes a minute holds until the file sets another.
constexpr int defaultMicrosPerQuarter = 500000;

/** Reads big-endian numbers, variable-length quantities and chunks from a byte range. */
class ByteReader {
public:
    ByteReader(const char *begin, const char *end) : pos(begin), end(end) {}

    bool atEnd() const { return pos >= end; }
    qsizetype left() const { return end - pos; }

    std::optional<quint32> fixed(int bytes)
    {
        if (left() < bytes)
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(*pos++);
        return value;
    }

    std::optional<quint32> varLength()
    {
        quint32 value = 0;
        // A variable-length quantity has at most four bytes.
        for (int i = 0; i < 4; ++i) {
            if (atEnd())
                return std::nullopt;
            const quint8 byte = quint8(*pos++);
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

    std::optional<ByteReader> take(qsizetype length)
    {
        if (length > left())
            return std::nullopt;
        ByteReader part(pos, pos + length);
        pos += length;
        return part;
    }

    const char *current() const { return pos; }

    std::optional<quint8> peek() const
    {
        return atEnd() ? std::nullopt : std::optional<quint8>(quint8(*pos));
    }

private:
    const char *pos;
    const char *end;
};

/** One event of a track: its delta time, status byte, the bytes after the status, and a meta event's type. */
struct TrackEvent {
    quint32 delta;
    quint8 status;
    QByteArrayView data;
    int metaType = -1;
};

/** Reads the next event of `track`; nullopt for a malformed one. */
std::optional<TrackEvent> nextEvent(ByteReader &track, quint8 &runningStatus)
{
    const auto delta = track.varLength();
    const auto first = track.peek();
    if (!delta || !first)
        return std::nullopt;
    TrackEvent event{*delta, *first, {}};
    if (event.status & 0x80)
        track.fixed(1);
    else if (runningStatus)
        event.status = runningStatus;
    else
        return std::nullopt;
    const char *data = track.current();

    if (event.status == 0xff) {
        const auto type = track.fixed(1);
        const auto length = type ? track.varLength() : std::nullopt;
        if (!length || !track.take(*length))
            return std::nullopt;
        event.metaType = int(*type);
        runningStatus = 0;
    } else if (event.status == 0xf0 || event.status == 0xf7) {
        const auto length = track.varLength();
        if (!length || !track.take(*length))
            return std::nullopt;
        runningStatus = 0;
    } else if (event.status >= 0x80 && event.status < 0xf0) {
        const int dataBytes = (event.status & 0xe0) == 0xc0 ? 1 : 2;
        const auto values = track.fixed(dataBytes);
        if (!values || (*values & (dataBytes == 1 ? 0x80 : 0x8080)))
            return std::nullopt;
        runningStatus = event.status;
    } else {
        // System common and real-time bytes do not belong in a file.
        return std::nullopt;
    }
    event.data = QByteArrayView(data, track.current() - data);
    return event;
}

bool isNoteOn(const TrackEvent &event)
{
    return (event.status & 0xf0) == 0x90 && quint8(event.data[1]) > 0;
}

/** What tracks hold: their last tick, whether one starts a note, and their tempo changes. */
struct TrackScan {
    qint64 lastTick = 0;
    bool hasNotes = false;
    std::vector<std::pair<qint64, int>> tempoChanges;
};

std::optional<TrackScan> scanTrack(ByteReader track)
{
    TrackScan scan;
    quint8 runningStatus = 0;
    while (!track.atEnd()) {
        const auto event = nextEvent(track, runningStatus);
        if (!event)
            return std::nullopt;
        scan.lastTick += event->delta;
        scan.hasNotes = scan.hasNotes || isNoteOn(*event);
        if (event->metaType == 0x2f)
            return scan;
        if (event->metaType == 0x51) {
            ByteReader value(event->data.data(), event->data.data() + event->data.size());
            value.fixed(1);
            const auto length = value.varLength();
            const auto micros = value.fixed(3);
            if (!length || *length != 3 || !micros || *micros == 0)
                return std::nullopt;
            scan.tempoChanges.emplace_back(scan.lastTick, int(*micros));
        }
    }
    // A track without end-of-track still ends with its chunk.
    return scan;
}

/** The file's header: how many tracks follow, and ticks per quarter note. */
struct Header {
    quint32 trackCount;
    quint32 division;
};

std::optional<Header> readHeader(ByteReader &file)
{
    const auto id = file.fixed(4);
    const auto headerLength = file.fixed(4);
    if (!id || *id != 0x4d546864 /* MThd */ || !headerLength || *headerLength != 6)
        return std::nullopt;
    const auto format = file.fixed(2);
    const auto trackCount = file.fixed(2);
    const auto division = file.fixed(2);
    // A negative division counts SMPTE frames, which the player does not support.
    if (!format || *format > 2 || !trackCount || *trackCount == 0 || *trackCount > maxTracks
        || !division || *division == 0 || (*division & 0x8000))
        return std::nullopt;
    return Header{*trackCount, *division};
}

/** Whether the four bytes of a chunk's id are plain ASCII. */
bool isChunkId(quint32 id)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if ((id >> shift) & 0x80)
            return false;
    }
    return true;
}

/** Reads chunks until `count` tracks are read, passing over chunks of other kinds; what the tracks hold together. */
std::optional<TrackScan> readTracks(ByteReader &file, quint32 count)
{
    TrackScan all;
    for (quint32 found = 0; found < count;) {
        const auto chunkId = file.fixed(4);
        const auto chunkLength = file.fixed(4);
        const auto chunk = chunkLength ? file.take(*chunkLength) : std::nullopt;
        if (!chunk || !isChunkId(*chunkId))
            return std::nullopt;
        if (*chunkId != 0x4d54726b /* MTrk */)
            continue;
        const auto scan = scanTrack(*chunk);
        if (!scan)
            return std::nullopt;
        ++found;
        all.lastTick = std::max(all.lastTick, scan->lastTick);
        all.hasNotes = all.hasNotes || scan->hasNotes;
        all.tempoChanges.insert(all.tempoChanges.end(), scan->tempoChanges.begin(), scan->tempoChanges.end());
    }
    return all;
}

} // namespace

SmfFile SmfFile::parse(const QByteArray &bytes)
{
    ByteReader file(bytes.constData(), bytes.constData() + bytes.size());
    const std::optional<Header> header = readHeader(file);
    const std::optional<TrackScan> tracks = header ? readTracks(file, header->trackCount) : std::nullopt;
    if (!tracks || !tracks->hasNotes || tracks->lastTick <= 0)
        return {};
    SmfFile result;
    result.tempo = tempoMap(tracks->tempoChanges, header->division);
    result.lastEventTick = tracks->lastTick;
    const double lengthMs = result.msAt(tracks->lastTick);
    if (!(lengthMs >= 0.5 && lengthMs < double(maxLengthMs)))
        return {};
    return result;
}

std::vector<SmfFile::TempoSpan> SmfFile::tempoMap(std::vector<std::pair<qint64, int>> changes, quint32 division)
{
    std::stable_sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const auto msPerTick = [&](int micros) { return micros / 1000.0 / division; };
    std::vector<TempoSpan> spans{{0, 0.0, msPerTick(defaultMicrosPerQuarter)}};
    for (const auto &[tick, micros] : changes) {
        const TempoSpan &last = spans.back();
        const double ms = last.ms + (tick - last.tick) * last.msPerTick;
        if (tick == last.tick)
            spans.back().msPerTick = msPerTick(micros);
        else
            spans.push_back({tick, ms, msPerTick(micros)});
    }
    return spans;
}

qint64 SmfFile::lengthMs() const
{
    return playable() ? std::llround(msAt(lastEventTick)) : 0;
}

qint64 SmfFile::tickAt(double ms) const
{
    if (tempo.empty())
        return 0;
    auto span = std::upper_bound(tempo.begin(), tempo.end(), ms,
                                 [](double m, const TempoSpan &s) { return m < s.ms; });
    if (span != tempo.begin())
        --span;
    return span->tick + qint64(std::max(0.0, ms - span->ms) / span->msPerTick);
}

double SmfFile::msAt(qint64 tick) const
{
    if (tempo.empty())
        return 0.0;
    auto span = std::upper_bound(tempo.begin(), tempo.end(), tick,
                                 [](qint64 t, const TempoSpan &s) { return t < s.tick; });
    --span;
    return span->ms + (tick - span->tick) * span->msPerTick;
}

// make_tunes: writes the program's four MIDI files from the note tables in this folder.
// Usage: make_tunes <outdir>

#include "hooray.h"
#include "midifile.h"
#include "minuet.h"
#include "ohno.h"
#include "twinkle.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

int main(int argc, char *argv[])
{
    // Exactly one argument, the output folder. A wrong count exits with status 2, unlike the
    // status 1 of a failed write.
    if (argc != 2) {
        std::cerr << "usage: make_tunes <outdir>\n";
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    try {
        std::filesystem::create_directories(outDir);
        for (const Tune *tune : {&twinkle, &minuet, &hooray, &ohNo}) {
            // Validation and encoding happen before the file is opened, so a faulty table throws
            // without creating that tune's file. Files written earlier stay.
            const std::vector<std::uint8_t> bytes = standardMidiFile(*tune);
            const std::filesystem::path path = outDir / tune->fileName;
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
            // Closing flushes the stream, so the check below also catches a failed final flush.
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + path.string());
        }
    } catch (const std::exception &error) {
        // Filesystem errors and table faults alike end here, with status 1.
        std::cerr << "make_tunes: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

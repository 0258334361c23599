// The package reader, the XML layer and the replacement: an input is opened as a deck, the text
// frames of its first slide are read and replaced in, and then every other place. A refusal
// (PresentationError) is the expected answer to a bad input; anything else is a finding.
#include "FuzzInput.h"
#include "presentation/Deck.h"
#include "presentation/PresentationError.h"
#include "presentation/Scope.h"

using namespace qm::presentation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const std::unique_ptr<Deck> deck = Deck::open(fuzzInputPath(data, size));
        if (deck->slideCount() >= 1) {
            const int shapes = deck->shapeCount(1);
            for (int shape = 1; shape <= shapes; ++shape) {
                if (!deck->hasTextFrame(1, shape))
                    continue;
                (void)deck->text(1, shape);
                deck->replace(1, shape, QStringLiteral("e"), QStringLiteral("E\u00e9"), MatchOptions(false, true));
            }
        }
        deck->replaceInPlaces(everyPlace(), QStringLiteral("a"), QString(), MatchOptions(true, false));
    } catch (const qm::Error&) { }
    return 0;
}

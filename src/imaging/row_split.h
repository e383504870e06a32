#pragma once

#include <mutex>

namespace corvalen {

// Where two decoders of one image part, settled while both run. The first decodes from the top; the
// second skips rows, which costs their entropy decoding only, and takes over the rest once it is as far
// ahead of the first as it would then have rows left, so that both end at about the same time whatever
// skipping costs for this file at this load. It takes over at a target row, from the first source row
// that covers it; the first decoder stops after the last source row of the target row above (decoded
// in place, source and target rows are the same). Both may ask from their own threads.
class RowSplit {
public:
    RowSplit(int sourceRows, int targetRows);

    // First decoder, at source row `row`: how many of the next `wanted` rows are its own; 0 once it
    // has come to where the second took over.
    int claim(int row, int wanted);
    // Where the first decoder stops: the image's end unless the second took over.
    int firstEnd();

    struct Offer {
        enum class Answer { skipOn, takeOver, giveUp } answer;
        int targetRow = 0; // with takeOver: the first target row of the second decoder
        // With takeOver, the first source row that covers it, at or past the asking row; with skipOn,
        // the nearest row it could take over at (were the first decoder not to move meanwhile).
        int sourceRow = 0;
    };
    // Second decoder, with every row above source row `row` skipped: skip on, take over, or give up
    // (too near the end to be worth it: the first decoder decodes the whole image). Once it is not
    // skipOn, the answer stays.
    Offer offer(int row);

private:
    const int m_sourceRows;
    const int m_targetRows;
    std::mutex m_mutex;
    int m_claimed = 0;
    int m_firstEnd;
    Offer m_decision{Offer::Answer::skipOn};
};

} // namespace corvalen

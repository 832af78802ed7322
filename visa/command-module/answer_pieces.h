// An answer read from a bus in pieces until its END (linux-gpib's ibrd, a
// vendor VISA's viRead): kept up to the caller's limit and its terminator,
// past that read on to its end and only counted, so that the next answer
// starts clean; refused past a cap without an END.
#pragma once

#include "platform/visa.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cmdmod {

class AnswerPieces {
public:
    // How much an answer may run past the limit, without its END, before
    // the read gives up on it.
    static constexpr std::size_t kOverflowCap = 16u << 20;

    explicit AnswerPieces(std::size_t limit)
        : limit_(limit), keep_(limit >= SIZE_MAX - 1 ? SIZE_MAX : limit + 1)
    {
    }

    void add(const char *bytes, std::size_t n)
    {
        total_ += n;
        if (received_.size() < keep_)
            received_.append(bytes, std::min(n, keep_ - received_.size()));
    }

    // Every byte read so far, kept or not.
    std::size_t total() const { return total_; }
    // More than the cap read past what is kept, and no END yet.
    bool overflowing() const { return total_ - received_.size() > kOverflowCap; }

    // After a piece without END: VI_ERROR_IO, with the reason after `who`
    // in `error`, once the cap is passed.
    ViStatus checkOverflow(const std::string &who, std::string &error) const
    {
        if (!overflowing())
            return VI_SUCCESS;
        error = who + ": an answer of more than " + std::to_string(total_) + " bytes without its END";
        return VI_ERROR_IO;
    }

    // At END: the whole answer without its trailing LF into `answer`, or
    // VI_ERROR_IO with the reason after `who` when it was over the limit.
    ViStatus finish(std::string &answer, const std::string &who, std::string &error)
    {
        const bool cut = total_ > received_.size();
        if (!cut && !received_.empty() && received_.back() == '\n')
            received_.pop_back();
        if (cut || received_.size() > limit_) {
            error = who + ": an answer of " + std::to_string(total_) + " bytes, over the limit of " +
                    std::to_string(limit_);
            return VI_ERROR_IO;
        }
        answer = std::move(received_);
        return VI_SUCCESS;
    }

private:
    std::size_t limit_;
    std::size_t keep_;
    std::string received_;
    std::size_t total_ = 0;
};

} // namespace cmdmod

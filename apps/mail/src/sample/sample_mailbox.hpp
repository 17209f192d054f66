#pragma once
// The built-in sample mailbox that every launch scene but the first-run one starts over: two
// accounts and fifteen messages over the role folders, with no engine and no network.
#include "accounts/account_list.hpp"
#include "state/image_store_handle.hpp"
#include "state/mail_state.hpp"
#include "state/store.hpp"

namespace mail::sample {

// Two entries, the first current: the user's own address, and the user at a company (folded).
AccountList sample_accounts();

// The fifteen messages, made for the first sample account's settings.
MailStore build_sample_mailbox();

// A fresh state over the sample with the clock fixed at kSampleClock and, as the window opens
// on it, the newest message of the Inbox's first conversation of two or more selected (else of
// its first conversation), without touching its read state.
MailState sample_mail_state(ImageStoreHandle images);

}  // namespace mail::sample

"""The EEG benchmark's job done with MNE-Python, as a researcher would do it:
read the BDF+ file, find the stimulus events from its annotations, cut the
epochs of the two stimulus texts from the O4 and O3 channels, average them
and compute the coefficient from the two averages.

    /usr/bin/python3 bench/mne_average.py eeg1h.bdf face house all
    /usr/bin/python3 bench/mne_average.py eeg1h.bdf face house first

"all" averages every sweep of each text; "first" takes the first one only,
as a single-sweep report does.  Prints the coefficient.
"""
import sys

import mne
import numpy as np


def coefficient(od, os, frequency):
    # The window sizes and the trailing mean as the program defines them;
    # numpy's double precision, so only close to the program's bits.
    n = int(0.3 * frequency + 0.5)
    m = int(0.06 * frequency + 0.5)
    detrended = []
    for average in (od, os):
        difference = average[0, :n] - average[1, :n]
        means = np.convolve(difference, np.ones(m) / m, mode="valid")  # samples m..n
        detrended.append(difference[m - 1:] - means)
    product = detrended[0] * detrended[1]
    return product.sum() / np.abs(product).sum()


def main():
    path, od_text, os_text, which = sys.argv[1:5]
    mne.set_log_level("ERROR")
    raw = mne.io.read_raw_bdf(path, preload=False)
    events, ids = mne.events_from_annotations(raw)
    frequency = raw.info["sfreq"]
    n = int(0.3 * frequency + 0.5)
    averages = []
    for text in (od_text, os_text):
        chosen = events[events[:, 2] == ids[text]]
        if which == "first":
            chosen = chosen[:1]
        epochs = mne.Epochs(raw, chosen, event_id={text: ids[text]}, tmin=0.0, tmax=(n - 1) / frequency,
                            baseline=None, picks=["O4", "O3"], preload=True)
        averages.append(epochs.average().get_data())
    print(f"{coefficient(averages[0], averages[1], frequency):.2f}")


if __name__ == "__main__":
    main()

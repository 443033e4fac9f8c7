"""Moves WAV files in time by whole frames: silence added before each, or
frames taken off its start. Used to measure an alignment with its analysis
windows falling elsewhere on the same audio."""
import os
import subprocess
import wave


def shifted_wavs(source, target, samples, names):
    """Copies the WAV files `names` from `source` to `target`, `samples`
    frames of silence added before each (or, when negative, taken off its
    start)."""
    os.makedirs(target, exist_ok=True)
    for name in names:
        with wave.open(os.path.join(source, name)) as w:
            params = w.getparams()
            frames = w.readframes(params.nframes)
        width = params.sampwidth * params.nchannels
        frames = b"\0" * (samples * width) + frames if samples >= 0 else frames[-samples * width:]
        with wave.open(os.path.join(target, name), "wb") as w:
            w.setparams(params)
            w.writeframes(frames)


def align_started_later(align, rendered, inputs, samples, run):
    """Aligns `inputs` (tavo-align's arguments, files in `rendered`) with
    `samples` frames of silence before each, and writes the outputs, with
    the silence taken off again, to `run`: the same alignment with its
    analysis windows falling elsewhere on the audio."""
    files = [i.split(":")[0] for i in inputs]
    shifted_wavs(rendered, run + "-in", samples, files)
    subprocess.run([align, *inputs, "-o", run + "-aligned", "--force"], cwd=run + "-in", check=True,
                   stdout=subprocess.DEVNULL)
    shifted_wavs(run + "-aligned", run, -samples, files)

# SPDX-License-Identifier: GPL-3.0-or-later
# The line-signalling decoder: veltrano's call analysis, step for step, on the rules of
# tables.py (written by the build from the analysis's own tables).

import sigrokdecode as srd

from . import tables

# The annotation classes, each on a row of its own.
(ANN_STATE, ANN_PHASE, ANN_DIGIT, ANN_METERING, ANN_FINDING, ANN_CALL) = range(6)

US_PER_SECOND = 1000000
US_PER_MS = 1000


def format_ms(us):
    '''Milliseconds as the analysis writes them: "15 ms", "0.1 ms", "1234.5 ms".'''
    text = str(us // US_PER_MS) if us >= 0 else '-' + str(-us // US_PER_MS)
    fraction = abs(us) % US_PER_MS
    if fraction:
        text += '.' + str(fraction + US_PER_MS)[1:].rstrip('0')
    return text + ' ms'


class Pulse:
    def __init__(self, start, start_sample):
        self.start, self.start_sample = start, start_sample
        self.end, self.end_sample = start, start_sample


class Call:
    def __init__(self, number, start, sample):
        self.number, self.start, self.start_sample = number, start, sample
        self.seizure_ack = None
        self.answer = None
        self.conversation_end = None
        self.cleared_by = None
        self.clear_forward = None
        self.release_guard = None
        self.busy = False
        self.forced_release = False
        self.metering = []
        self.digits = []
        self.findings = 0


class Decoder(srd.Decoder):
    api_version = 3
    id = 'veltrano'
    name = 'Line signalling'
    longname = 'Telephone trunk line signalling (R2 digital, CL/OCL, TCL)'
    desc = 'States, calls, dialled digits, metering and findings of a trunk\'s four bits.'
    license = 'gplv3+'
    inputs = ['logic']
    outputs = []
    tags = ['Telecom']
    channels = (
        {'id': 'fa', 'name': 'fa', 'desc': 'Forward a bit'},
        {'id': 'fb', 'name': 'fb', 'desc': 'Forward b bit'},
        {'id': 'ba', 'name': 'ba', 'desc': 'Backward a bit'},
        {'id': 'bb', 'name': 'bb', 'desc': 'Backward b bit'},
    )
    # The system, inverted inputs, and the timing limits in milliseconds (veltrano-analyze's
    # --limit NAME=VALUE, with the same names and defaults).
    options = (
        {'id': 'system',
         'desc': 'Signalling system (1 R2 digital, 2 CL/OCL, 3 TCL, or a shipped variant)',
         'default': str(tables.SYSTEMS[0]),
         'values': tuple(str(s) for s in tables.SYSTEMS) + tables.VARIANTS},
        {'id': 'invert', 'desc': 'Inverted inputs (an opto-coupler pulls low)',
         'default': 'no', 'values': ('no', 'yes')},
    ) + tuple(
        {'id': name, 'desc': '%s (ms%s)' % (tables.LIMIT_MEANINGS[name].capitalize(),
                                            ', 0 for none' if name in tables.LIMITS_MAY_BE_OFF
                                            else ''),
         'default': default / US_PER_MS}
        for name, default in tables.LIMITS_US.items())
    annotations = (
        ('state', 'State'),
        ('phase', 'Phase'),
        ('digit', 'Digit'),
        ('metering', 'Metering pulse'),
        ('finding', 'Finding'),
        ('call', 'Call'),
    )
    annotation_rows = (
        ('states', 'States', (ANN_STATE,)),
        ('phases', 'Phases', (ANN_PHASE,)),
        ('digits', 'Digits', (ANN_DIGIT,)),
        ('meterings', 'Metering', (ANN_METERING,)),
        ('findings', 'Findings', (ANN_FINDING,)),
        ('calls', 'Calls', (ANN_CALL,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.samplerate = None
        self.limits = dict(tables.LIMITS_US)
        self.synchronised = False
        self.accepted = 0
        self.phase = 'unknown'
        self.phase_start = None
        self.last_time = 0
        self.call = None
        self.call_count = 0
        self.digit = None
        self.break_start = (0, 0)
        self.make_start = 0
        self.line_event = None
        # The waits found overdue (each told once, for its call or blocking), since when the
        # line stands blocked, and whether the state before was a glitch (a short state now is
        # the same disturbance).
        self.overdue = set()
        self.blocked_since = 0
        self.disturbed = False

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        # A built-in system by its number, a variant by its name.
        system = self.options['system']
        self.system = int(system) if system.isdigit() else system
        self.meanings = tables.MEANINGS[self.system]
        self.transitions = tables.TRANSITIONS[self.system]
        self.idle_code = tables.IDLE_CODES[self.system]
        self.invert = self.options['invert'] == 'yes'
        # A limit left at its default takes the system's own default where it sets one.
        system_limits = tables.SYSTEM_LIMITS_US.get(self.system, {})
        for name, default in tables.LIMITS_US.items():
            value = int(round(float(self.options[name]) * US_PER_MS))
            self.limits[name] = system_limits.get(name, value) if value == default else value

    def metadata(self, key, value):
        if key == srd.SRD_CONF_SAMPLERATE:
            self.samplerate = value

    # Times: microseconds from sample 0, to the nearest, as veltrano counts sample times.
    def us(self, sample):
        rate = self.samplerate
        return (sample // rate) * US_PER_SECOND + ((sample % rate) * US_PER_SECOND + rate // 2) // rate

    def put_ann(self, start, end, cls, texts):
        self.put(start, end, self.out_ann, [cls, texts])

    def code_of(self, pins):
        fa, fb, ba, bb = [(1 - p) if self.invert else p for p in pins]
        return ((1 - fa) << 3) | (fb << 2) | (ba << 1) | bb

    def code_text(self, code):
        text = 'code %d' % code
        if self.meanings[code]:
            text += ' (%s)' % self.meanings[code]
        return text

    def state_texts(self, code):
        meaning = self.meanings[code]
        pairs = tables.PAIRS[code]
        long = '%d %s %s' % (code, pairs, meaning) if meaning else '%d %s' % (code, pairs)
        return [long, meaning or pairs, str(code)]

    # The analysis.

    def sample_of(self, time):
        return time * self.samplerate // US_PER_SECOND

    def waits(self):
        '''The waits of the line's state not yet overdue: (the time its limit passes, limit).'''
        due = []

        def wait(since, name):
            off = name in tables.LIMITS_MAY_BE_OFF and self.limits[name] == tables.LIMIT_OFF
            if name not in self.overdue and not off:
                due.append((since + self.limits[name], name))

        call = self.call
        if self.phase == 'blocked':
            wait(self.blocked_since, 'blocking')
        if call:
            if self.phase == 'seizure':
                wait(call.start, 'seizure-ack')
            if self.phase == 'clear-forward' and call.clear_forward is not None:
                wait(call.clear_forward, 'release-guard')
            if (call.answer is None and call.cleared_by is None and not call.busy
                    and self.phase != 'unknown'):
                wait(call.start, 'answer')
        return sorted(due, key=lambda d: d[0])

    def find_timeouts(self, known_until):
        '''The waits whose limits have passed before known_until become findings.'''
        for at, name in self.waits():
            if at >= known_until:
                break
            self.overdue.add(name)
            self.find('timing', at, self.sample_of(at), '%s within the %s limit of %s' %
                      (tables.OVERDUE[name], name, format_ms(self.limits[name])))

    def find(self, kind, time, sample, text):
        number = self.call.number if self.call else None
        if self.call:
            self.call.findings += 1
        where = 'call %d ' % number if number is not None else ''
        self.put_ann(sample, sample, ANN_FINDING,
                     ['%s%s: %s' % (where, kind, text), kind])

    def interpret(self, time, sample, code, glitch):
        self.line_event = None
        limits = self.limits
        if glitch is not None:
            # Short states one after another (a glitch and the rest of the state it broke, a
            # bounce) are one disturbance, told once.
            if not self.disturbed:
                self.find('glitch', time, sample,
                          '%s stood %s, shorter than the glitch limit of %s: not a signal' %
                          (self.code_text(code), format_ms(glitch), format_ms(limits['glitch'])))
        elif not self.synchronised:
            self.synchronised = True
            self.accepted = code
            self.set_phase('idle' if code == self.idle_code else 'unknown', sample)
            if not self.meanings[code]:
                self.find('undefined-code', time, sample,
                          '%s has no meaning in this system' % self.code_text(code))
        elif code != self.accepted:
            nxt = self.transitions.get((self.phase, code))
            if not self.meanings[code]:
                self.find('undefined-code', time, sample,
                          '%s has no meaning in this system' % self.code_text(code))
            elif self.phase == 'unknown':
                if code == self.idle_code:
                    self.enter('idle', time, sample)
                self.accepted = code
            elif nxt is not None:
                self.enter(nxt, time, sample)
                self.accepted = code
            else:
                self.find('unexpected-transition', time, sample,
                          '%s is not expected in %s' % (self.code_text(code), self.phase))
                self.enter('idle' if code == self.idle_code else 'unknown', time, sample)
                self.accepted = code
        self.disturbed = glitch is not None
        self.last_time = time
        if self.call and self.phase == 'idle':
            self.end_call(time, sample)

    def set_phase(self, to, sample):
        if self.phase_start is not None and to != self.phase:
            self.put_ann(self.phase_start, sample, ANN_PHASE, [self.phase])
        if self.phase_start is None or to != self.phase:
            self.phase_start = sample
        self.phase = to

    def close_digit(self):
        if not self.digit:
            return
        pulses = len(self.digit)
        if pulses > 0:
            if pulses < tables.PULSES_OF_DIGIT_ZERO:
                value = str(pulses)
            elif pulses == tables.PULSES_OF_DIGIT_ZERO:
                value = '0'
            else:
                value = tables.NO_DIGIT
                last = self.digit[-1]
                self.find('timing', last.end, last.end_sample,
                          'a digit train of %d pulses is no digit' % pulses)
            if self.call:
                self.call.digits.append(value)
            self.put_ann(self.digit[0].start_sample, self.digit[-1].end_sample, ANN_DIGIT,
                         ['digit %s (%d pulses)' % (value, pulses), value])
        self.digit = None

    def enter(self, to, time, sample):
        frm = self.phase
        limits = self.limits
        if to == frm:
            return
        if to == 'seizure' and not self.call:
            self.call_count += 1
            self.call = Call(self.call_count, time, sample)
            self.overdue = set()
        if to == 'blocked':
            self.blocked_since = time
            self.overdue.discard('blocking')
        call = self.call
        if call:
            # A late acknowledgement was told when its limit passed (find_timeouts).
            if to == 'seizure-ack' and call.seizure_ack is None:
                call.seizure_ack = time - call.start
            if to == 'pulse':
                if frm == 'dialling' and self.digit is not None:
                    make = time - self.make_start
                    if make >= limits['inter-digit']:
                        self.close_digit()
                    elif make < limits['make-min'] or make > limits['make-max']:
                        self.find('timing', time, sample, 'decadic make of %s, outside %s to %s' %
                                  (format_ms(make), format_ms(limits['make-min']),
                                   format_ms(limits['make-max'])))
                if self.digit is None:
                    self.digit = []
                self.break_start = (time, sample)
            if frm == 'pulse' and to == 'dialling' and self.digit is not None:
                width = time - self.break_start[0]
                if width < limits['break-min'] or width > limits['break-max']:
                    self.find('timing', time, sample, 'decadic break of %s, outside %s to %s' %
                              (format_ms(width), format_ms(limits['break-min']),
                               format_ms(limits['break-max'])))
                pulse = Pulse(*self.break_start)
                pulse.end, pulse.end_sample = time, sample
                self.digit.append(pulse)
                self.make_start = time
            if frm in tables.DIALLING and to not in tables.DIALLING:
                self.close_digit()
            if to == 'answer' and call.answer is None:
                call.answer = time
            if to == 'metering':
                call.metering.append(Pulse(time, sample))
            if frm == 'metering' and to == 'answer' and call.metering:
                pulse = call.metering[-1]
                pulse.end, pulse.end_sample = time, sample
                width = time - pulse.start
                self.put_ann(pulse.start_sample, sample, ANN_METERING,
                             ['metering pulse %s' % format_ms(width), 'M'])
                if width > limits['metering-pulse']:
                    self.find('timing', time, sample, 'metering pulse of %s, longer than %s' %
                              (format_ms(width), format_ms(limits['metering-pulse'])))
            if to == 'busy':
                call.busy = True
            if to == 'forced-release':
                call.forced_release = True
            # A forced release of B before any answer frees B for the call (a toll call on a
            # busy B): no clear.
            frees_b = to == 'forced-release' and call.answer is None
            if (to in tables.CLEAR_BY_A and not frees_b) or to in tables.CLEAR_BY_B:
                if call.cleared_by is None:
                    call.cleared_by = (tables.CLEARED_BY_B if to in tables.CLEAR_BY_B
                                       else tables.CLEARED_BY_A)
                if call.answer is not None and call.conversation_end is None:
                    call.conversation_end = time
            if to == 'clear-forward' and call.clear_forward is None:
                call.clear_forward = time
            if to == 'idle':
                # A late release guard was told when its limit passed (find_timeouts).
                if frm == 'clear-forward' and call.clear_forward is not None:
                    call.release_guard = time - call.clear_forward
                elif frm != 'unknown' and call.clear_forward is None:
                    call.clear_forward = time
                    if call.cleared_by is None:
                        call.cleared_by = tables.CLEARED_BY_A
                    if call.answer is not None and call.conversation_end is None:
                        call.conversation_end = time
        self.set_phase(to, sample)

    def end_call(self, time, sample):
        self.close_digit()
        call = self.call
        yes = lambda b: 'yes' if b else 'no'
        texts = [
            'call %d: digits=%s answered=%s busy=%s forced-release=%s cleared-by=%s '
            'metering=%d findings=%d' %
            (call.number, ''.join(call.digits) or '-', yes(call.answer is not None),
             yes(call.busy), yes(call.forced_release), call.cleared_by or '-',
             len(call.metering), call.findings),
            'call %d %s' % (call.number, ''.join(call.digits)),
            'call %d' % call.number,
        ]
        self.put_ann(call.start_sample, sample, ANN_CALL, texts)
        self.call = None

    def decode(self):
        if not self.samplerate:
            raise srd.SamplerateError('Cannot decode without samplerate.')
        edges = [{0: 'e'}, {1: 'e'}, {2: 'e'}, {3: 'e'}]
        glitch_limit = self.limits['glitch']
        pins = self.wait()
        # The state the lines stand in, from its sample; the change not yet interpreted.
        state = (self.samplenum, self.code_of(pins))
        pending = (self.samplenum, self.us(self.samplenum), state[1])
        while True:
            # A change is a signal once it has stood the glitch limit: wait for the next change,
            # or for the first sample at which the pending one has stood that long.
            if pending is not None:
                settle = pending[0] + max(1, glitch_limit * self.samplerate // US_PER_SECOND)
                while self.us(settle) - pending[1] < glitch_limit:
                    settle += 1
                while settle - 1 > pending[0] and self.us(settle - 1) - pending[1] >= glitch_limit:
                    settle -= 1
                pins = self.wait(edges + [{'skip': settle - self.samplenum}])
            else:
                pins = self.wait(edges)
            sample = self.samplenum
            time = self.us(sample)
            changed = any(self.matched[:4])
            # A wait whose limit passed is found as the analysis of the whole input finds it: up
            # to the change that ends the state (the state before a pending change stood until
            # that change), and up to the next change once it is interpreted; never after the
            # last change, as the data's end is not told.
            if pending is not None:
                stood = time - pending[1]
                if changed or stood >= glitch_limit:
                    glitch = stood if stood < glitch_limit else None
                    self.find_timeouts(pending[1])
                    self.interpret(pending[1], pending[0], pending[2], glitch)
                    pending = None
            if changed:
                self.find_timeouts(time)
                self.put_ann(state[0], sample, ANN_STATE, self.state_texts(state[1]))
                state = (sample, self.code_of(pins))
                pending = (sample, time, state[1])

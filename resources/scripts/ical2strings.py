# Turns the events of an iCalendar file into the periods of an evaluation.
#
# Runs inside the program's embedded Python in module "__main__", where the
# program has bound these variables (each read and set through ".Value"):
#   input_filename   full path of the iCalendar file
#   start_dt, end_dt the evaluation window: whole seconds since 1970-01-01 of
#                    the local wall-clock date and time, read as if UTC
#   list_of_periods  set here: a list of "start/end" texts, both UTC date-times
#                    in ISO 8601 form ("2026-01-05T07:00:00Z"), in time order
#   skipped_events   set here: a list of texts, one for each event near the
#                    window that ends at or before its start, naming it and
#                    its times ("'Meeting' 2026-01-05 08:00 - 07:00")
# Every event that overlaps the window becomes one period, unclipped; the
# program clips. Recurring events are expanded inside the window (RRULE,
# RDATE, EXDATE and moved or cancelled single occurrences). An event that
# ends at or before its start (also one without a length: no DTEND or
# DURATION on a timed start) gives no period; the program tells the user
# about it, since it may be all the calendar holds.
# Any problem with the file is raised as an error with a readable message:
# the program shows it, and the filter is left as it was.
#
# Everything lives inside one function so that no helper name is left behind
# in "__main__", which other scripts of the program share.


def _ical2strings_run():
    import datetime as dtm
    import os

    max_file_bytes = 64 * 1024 * 1024
    # Dense rules (every second for years) must not hang the program: the
    # occurrences looked at for one event are counted.
    max_steps_per_event = 200000
    margin = dtm.timedelta(days=2)  # wider than any two zones' offsets apart
    utc = dtm.timezone.utc
    epoch = dtm.datetime(1970, 1, 1)

    try:
        import icalendar
        from dateutil import rrule as _rrule
    except ImportError as e:
        raise RuntimeError("The Python package needed to read iCalendar files is missing: %s" % e)

    def seconds_value(var, what):
        v = var.Value
        if isinstance(v, bool) or not isinstance(v, int):
            raise TypeError("%s is not a whole number of seconds" % what)
        return v

    path = input_filename.Value  # noqa: F821 (bound by the program)
    if not isinstance(path, str) or not path:
        raise ValueError("No iCalendar file was given.")
    start_s = seconds_value(start_dt, "The start of the evaluation")  # noqa: F821
    end_s = seconds_value(end_dt, "The end of the evaluation")  # noqa: F821

    def local_to_utc(naive):
        # naive wall-clock of this computer -> aware UTC
        return naive.astimezone().astimezone(utc)

    try:
        win_start_local = epoch + dtm.timedelta(seconds=start_s)
        win_end_local = epoch + dtm.timedelta(seconds=end_s)
        win_start = local_to_utc(win_start_local)
        win_end = local_to_utc(win_end_local)
    except (OverflowError, ValueError, OSError):
        raise ValueError("The evaluation window lies outside the dates a calendar can hold.")

    try:
        size = os.path.getsize(path)
        if size > max_file_bytes:
            raise ValueError("The iCalendar file %r is too large (%d bytes)." % (path, size))
        with open(path, "rb") as f:
            raw = f.read(max_file_bytes + 1)
    except OSError as e:
        raise OSError("The iCalendar file %r cannot be read: %s" % (path, e.strerror or e))
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        # Older calendar programs write their code page; every byte reads.
        text = raw.decode("cp1252", errors="replace")
    if "\x00" in text:
        raise ValueError("The file %r is not a readable iCalendar file." % path)
    try:
        calendars = icalendar.Calendar.from_ical(text, multiple=True)
    except Exception as e:  # the parser raises several kinds on damaged text
        raise ValueError("The file %r is not a readable iCalendar file: %s" % (path, e))
    if not calendars or any(c.name != "VCALENDAR" for c in calendars):
        raise ValueError("The file %r is not a readable iCalendar file." % path)

    time_props = ("DTSTART", "DTEND", "DURATION", "RRULE", "RDATE", "EXDATE", "RECURRENCE-ID")

    def describe(ev):
        s = ev.get("SUMMARY")
        u = ev.get("UID")
        return repr(str(s if s is not None else (u if u is not None else "?")))

    def bad(ev, why):
        return ValueError("The event %s in %r cannot be read: %s" % (describe(ev), path, why))

    def as_list(v):
        if v is None:
            return []
        return v if isinstance(v, list) else [v]

    def is_date(v):
        return isinstance(v, dtm.date) and not isinstance(v, dtm.datetime)

    def wall_to_utc(naive, tz):
        # wall-clock in the event's zone (None: floating = this computer's)
        if tz is None:
            return local_to_utc(naive)
        if hasattr(tz, "localize"):
            return tz.localize(naive).astimezone(utc)
        return naive.replace(tzinfo=tz).astimezone(utc)

    def to_wall(value, tz):
        # a DATE-TIME value as wall-clock in the event's zone
        if value.tzinfo is None:
            return value
        if tz is None:
            return value.astimezone().replace(tzinfo=None)
        return value.astimezone(tz).replace(tzinfo=None)

    def value_of(prop):
        return getattr(prop, "dt", prop)

    def date_values(ev, name):
        out = []
        for prop in as_list(ev.get(name)):
            for item in getattr(prop, "dts", [prop]):
                out.append(value_of(item))
        return out

    class Event:
        pass

    def read_event(ev):
        for name, _msg in getattr(ev, "errors", []):
            if str(name).upper() in time_props:
                raise bad(ev, "its %s is damaged (%s)" % (name, _msg))
        p = ev.get("DTSTART")
        if p is None:
            raise bad(ev, "it has no start (DTSTART)")
        start = value_of(p)
        e = Event()
        e.all_day = is_date(start)
        if not e.all_day and not isinstance(start, dtm.datetime):
            raise bad(ev, "its start is not a date or date-time")
        e.tz = None if e.all_day else start.tzinfo
        end_p = ev.get("DTEND")
        dur_p = ev.get("DURATION")
        if end_p is not None:
            end = value_of(end_p)
            if e.all_day:
                if not is_date(end):
                    end = end.date() if isinstance(end, dtm.datetime) else None
                if end is None:
                    raise bad(ev, "its end is not a date")
                e.days = (end - start).days
            else:
                if not isinstance(end, dtm.datetime):
                    raise bad(ev, "its end is a date but its start a date-time")
                if (end.tzinfo is None) != (start.tzinfo is None):
                    raise bad(ev, "its start and end mix floating and zoned times")
                if end.tzinfo is None:
                    e.length = wall_to_utc(end, None) - wall_to_utc(start, None)
                else:
                    e.length = end - start
        elif dur_p is not None:
            d = value_of(dur_p)
            if not isinstance(d, dtm.timedelta):
                raise bad(ev, "its DURATION is not a duration")
            if e.all_day:
                e.days = d.days
            else:
                e.length = d
        else:
            # One day for a day event; none for a timed one.
            if e.all_day:
                e.days = 1
            else:
                e.length = dtm.timedelta(0)
        if e.all_day:
            e.start_wall = dtm.datetime.combine(start, dtm.time())
        else:
            e.start_wall = start.replace(tzinfo=None)
        e.ev = ev
        return e

    def period_at(e, wall):
        # (utc start, utc end) of the occurrence that starts at wall-clock time
        if e.all_day:
            s = local_to_utc(wall)
            en = local_to_utc(wall + dtm.timedelta(days=e.days))
            return s, en
        s = wall_to_utc(wall, e.tz)
        return s, s + e.length

    def key_of(e, value):
        # occurrence key (wall-clock in the event's zone) of an EXDATE or
        # RECURRENCE-ID value; a date stands for the whole day
        if is_date(value):
            return ("day", value)
        if not isinstance(value, dtm.datetime):
            return None
        w = to_wall(value, e.tz)
        if e.all_day:
            return ("day", w.date())
        return ("at", w)

    def matches(keys, wall):
        return ("at", wall) in keys or ("day", wall.date()) in keys

    def occurrences(e, excluded):
        ev = e.ev
        rules = as_list(ev.get("RRULE"))
        found = []
        start_wall = e.start_wall
        # Far enough past the window for any zone's offset.
        stop_wall = win_end_local + margin
        walls = set()
        if not rules:
            walls.add(start_wall)
        for r in rules:
            parts = dict(r)
            until = parts.get("UNTIL")
            if until:
                u = until[0] if isinstance(until, list) else until
                if isinstance(u, dtm.datetime):
                    u = to_wall(u, e.tz)
                    if e.all_day:
                        u = dtm.datetime.combine(u.date(), dtm.time(23, 59, 59))
                elif is_date(u):
                    u = dtm.datetime.combine(u, dtm.time(23, 59, 59))
                parts["UNTIL"] = [u]
            try:
                text = icalendar.prop.vRecur(parts).to_ical().decode("ascii")
                rule = _rrule.rrulestr(text, dtstart=start_wall)
            except Exception as ex:
                raise bad(ev, "its repetition rule cannot be used (%s)" % ex)
            steps = 0
            for w in rule:
                steps += 1
                if steps > max_steps_per_event:
                    raise bad(ev, "its repetition rule gives too many occurrences")
                if w > stop_wall:
                    break
                walls.add(w)
        for v in date_values(ev, "RDATE"):
            if isinstance(v, tuple):  # a PERIOD value: its own start
                v = v[0]
            k = key_of(e, v)
            if k is not None:
                walls.add(dtm.datetime.combine(k[1], dtm.time()) if k[0] == "day" else k[1])
        exdates = set()
        for v in date_values(ev, "EXDATE"):
            k = key_of(e, v)
            if k is not None:
                exdates.add(k)
        for w in sorted(walls):
            if matches(exdates, w) or matches(excluded, w):
                continue
            found.append(period_at(e, w))
        return found

    # Moved or cancelled single occurrences of a recurring event.
    masters = []
    overrides = {}
    for cal in calendars:
        for ev in cal.walk("VEVENT"):
            if ev.get("RECURRENCE-ID") is not None:
                overrides.setdefault(str(ev.get("UID", "")), []).append(ev)
            else:
                masters.append(ev)

    periods = []
    skipped = []
    skipped_ids = set()

    def local_text(t):
        return t.astimezone().strftime("%Y-%m-%d %H:%M")

    def take(ev, s, en):
        if en <= s:
            # Told once per event, and only when it lies near the window:
            # a calendar holds years of events that do not matter here.
            if id(ev) not in skipped_ids and min(s, en) <= win_end and max(s, en) >= win_start:
                skipped_ids.add(id(ev))
                day_s, day_en = local_text(s), local_text(en)
                shown_en = day_en[11:] if day_en[:10] == day_s[:10] else day_en
                skipped.append("%s %s - %s" % (describe(ev), day_s, shown_en))
            return
        if en > win_start and s < win_end:
            periods.append((s, en))

    for ev in masters:
        if str(ev.get("STATUS", "")).upper() == "CANCELLED":
            continue
        e = read_event(ev)
        replaced = set()
        for ov in overrides.get(str(ev.get("UID", "")), []):
            k = key_of(e, value_of(ov.get("RECURRENCE-ID")))
            if k is not None:
                replaced.add(k)
        for s, en in occurrences(e, replaced):
            take(ev, s, en)
    for evs in overrides.values():
        for ev in evs:
            if str(ev.get("STATUS", "")).upper() == "CANCELLED":
                continue
            e = read_event(ev)
            take(ev, *period_at(e, e.start_wall))

    periods.sort()

    def text(t):
        return t.astimezone(utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    try:
        skipped_events.Value = skipped  # noqa: F821
    except NameError:
        pass  # run where nobody asks for them
    list_of_periods.Value = [text(s) + "/" + text(en) for s, en in periods]  # noqa: F821


try:
    _ical2strings_run()
finally:
    del _ical2strings_run

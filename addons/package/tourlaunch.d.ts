/**
 * The absolute path of the guide launcher program. Started with one argument,
 * a guide document or address, it opens that with the opener program ("opener" in platform.json, else xdg-open); a
 * second argument "/q", no argument or more than two open nothing. It always
 * exits with 0 and says nothing.
 */
declare const tourlaunchPath: string;
export = tourlaunchPath;

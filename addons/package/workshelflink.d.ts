/**
 * The data manager add-on: loads the data manager library from a path that
 * script gives and forwards each command, with its JSON parameter text, to the
 * library on a worker thread. Every answer, the add-on's own included, reaches
 * the callback as one text; the functions return nothing.
 */

/** Receives one answer text, a JSON text in every case. */
export type Callback = (answer: string) => void;

/** The add-on's own answers; every other answer is the data manager's text, unchanged. */
export type LoadedAlready = '{}';
export type LoadFailed = '{ "errorCode" : "0001", "errorMessage" : "Init error. Load DLL Fail." }';
export type InitializeMissing = '{ "errorCode" : "0001", "errorMessage" : "Init error. Func not found" }';
export type NotLoaded = '{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." }';
export type ExecuteMissing = '{ "errorCode" : "0002", "errorMessage" : "excute func not found" }';
export type Unloaded = '{ "result" : "true" }';
export type TerminateFailed = '{ "result" : "false", "code" : 2099, "message" : "Terminate error" }';

/**
 * Loads the data manager library at `libraryPath` (libworkshelf.so) and starts
 * it with the initialisation JSON `params` (the application's name and version,
 * fonts, log settings, the measurement id and api secret, and the addresses,
 * retries, time-outs and log levels of the content and cloud services).
 *
 * Answers the data manager's start-up answer, for example
 * `{"needsLoadPreset":true}` when the shipped preset templates must be loaded
 * again (then send `contestsInitalize`); {@link LoadedAlready} at once while the
 * library is loaded (`params` is then ignored); {@link LoadFailed} at once when
 * the library cannot be loaded; {@link InitializeMissing} when it lacks its
 * `initialize`.
 */
export function initialize(params: string, callback: Callback, libraryPath: string): void;

/**
 * Stops the data manager with `params` (a JSON text, "{}" will do) and unloads
 * the library. Answers {@link Unloaded}, or {@link TerminateFailed} when the
 * library lacks its `term` (it then stays loaded) or cannot be unloaded. While
 * no library is loaded the callback is not called. No other call of this
 * add-on may be pending.
 */
export function terminate(params: string, callback: Callback): void;

/**
 * Runs the data manager's command `command` (for example "createWork",
 * "getTemplateSelectionList", "networkInitialize", "downloadTemplate") with its
 * JSON parameter text `params`, and answers the command's JSON text unchanged:
 * its result keys, or its failure text such as
 * `{ "result" : "false", "code" : "10019001", "message" : "no such method" }`.
 * Answers {@link NotLoaded} at once before `initialize` or after `terminate`,
 * and {@link ExecuteMissing} when the library lacks its `execute`.
 * Several commands may run at once; answers arrive in the order they finish.
 */
export function execute(command: string, params: string, callback: Callback): void;
